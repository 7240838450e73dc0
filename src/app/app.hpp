// The full-screen front ends started from the command line (kestrane study,
// with typed recall and speech) on the real terminal. It uses recall/,
// sound/, the command line and the terminal.
#pragma once
