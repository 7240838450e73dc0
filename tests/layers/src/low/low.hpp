// A library at the bottom of the layer check's own small tree.
#pragma once
