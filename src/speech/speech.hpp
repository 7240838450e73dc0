// Speech (espeak-ng) and audio files (libsndfile) for the commands that speak.
// They are reached through engine.hpp alone; behind it stands the module
// kestrane-speech.so, loaded and checked as the text module is, or, in the
// tests, the same code linked in. It uses text/ (the module loader).
#pragma once
