// The program's files, shared safely with other programs and devices: the
// data directory (files.hpp), fixed-length records written in place under a
// lock (record_file.hpp) with their redo journal, logs that only grow
// (line_log.hpp), delimited fields, whole writes made durable and what the
// system's error numbers mean to the program. It knows no screen: it uses
// base/ only, so a merge tool links no grid and a front end no journal.
#pragma once
