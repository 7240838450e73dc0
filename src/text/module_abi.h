/* What passes between the program and its run-time loaded modules.
 *
 * Only C types cross: the program links its C++ runtime statically and a
 * module uses the shared one (through ICU, gumbo and SWORD), so nothing of
 * either runtime (no std::string, no exception, no allocation freed by the
 * other side) may pass between them. Results come back through callbacks
 * that the caller supplies; the callee copies nothing it does not own.
 *
 * Every module carries a stamp, both as the data of its ELF section
 * "kestrane_stamp" (read from the file before the module is opened) and as
 * the exported symbol kestrane_module_stamp. The program refuses a module
 * whose magic, name, interface version, table size or build id differs
 * from its own. A change to a table below changes its version number.
 */
#ifndef KESTRANE_TEXT_MODULE_ABI_H
#define KESTRANE_TEXT_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KESTRANE_MODULE_MAGIC "kestrane-module"
#define KESTRANE_MODULE_SECTION "kestrane_stamp"

struct kestrane_module_stamp {
  char magic[16];             /* KESTRANE_MODULE_MAGIC */
  char name[16];              /* "text", "bible", "speech" */
  uint32_t interface_version; /* of this module's table */
  uint32_t table_size;        /* sizeof its table */
  char build_id[48];          /* the program's version and a digest of this header */
};

/* Every module exports these two. */
typedef const void* (*kestrane_module_table_fn)(void);
#define KESTRANE_MODULE_TABLE_SYMBOL "kestrane_module_table"
#define KESTRANE_MODULE_STAMP_SYMBOL "kestrane_module_stamp"

/* A result string: `to` is the caller's, the bytes are valid during the call. */
typedef void (*kestrane_put)(void* to, const char* data, size_t size);

/* Bytes of the caller's or the callee's, valid during the call. */
struct kestrane_str {
  const char* data;
  size_t size;
};

/* ---- The text module: ICU and gumbo ---- */
#define KESTRANE_TEXT_INTERFACE 2

struct kestrane_text_table {
  /* Each function returns 0 on success; otherwise it has put the reason
   * through `why`. The conversions are described in text/engine.hpp. */
  int (*to_cp437)(const char* utf8, size_t size, void* to, kestrane_put text,
                  void (*approximated)(void* to, const char* original, size_t originalSize,
                                       const char* replacement, size_t replacementSize),
                  kestrane_put why);
  int (*is_utf8)(const char* bytes, size_t size); /* 1 when well formed */
  int (*windows1252_to_utf8)(const char* bytes, size_t size, void* to, kestrane_put text);
  int (*html_to_text)(const char* html, size_t size, void* to, kestrane_put text);
  int (*find_words)(const uint32_t* text, size_t size, void* to,
                    void (*word)(void* to, int start, int length), kestrane_put why);
  int (*fold)(const uint32_t* text, size_t size, void* to,
              void (*folded)(void* to, const uint32_t* text, size_t size), kestrane_put why);
  int (*is_letter)(uint32_t c); /* 1 when it is */
  int (*is_digit)(uint32_t c);
};

/* ---- The Bible module: SWORD ---- */
#define KESTRANE_BIBLE_INTERFACE 2

struct kestrane_bible {
  struct kestrane_str name, abbreviation, description, language;
};

struct kestrane_verse {
  struct kestrane_str book, book_code;
  int book_index, chapter, verse, chapter_verses;
  struct kestrane_str text;
};

struct kestrane_bible_table {
  /* Each installed Bible, through `bible`. 0, or the reason through `why`. */
  int (*bibles)(void* to, void (*bible)(void* to, const struct kestrane_bible* b),
                kestrane_put why);
  /* 1 and the Bible through `bible` when found, 0 when not. */
  int (*find_bible)(const char* name, size_t size, void* to,
                    void (*bible)(void* to, const struct kestrane_bible* b));
  /* Each verse through `verse` until it returns 0. 0, or the reason. */
  int (*lookup)(const char* module, size_t moduleSize, const char* references,
                size_t referencesSize, int withText, void* to,
                int (*verse)(void* to, const struct kestrane_verse* v), kestrane_put why);
  /* 1 and the shorter form through `text`, or 0 when there is none. */
  int (*short_reference)(const char* reference, size_t size, void* to, kestrane_put text);
  /* The books in canonical order (the King James versification), each
   * through `book` with the verses of its chapters. 0, or the reason. */
  int (*bible_books)(void* to,
                     void (*book)(void* to, const char* name, size_t size,
                                  const int* chapter_verses, size_t chapters),
                     kestrane_put why);
  /* The chapters a card's reference covers, each through `span`; none for a
   * reference that names no book or lies past its book's end. */
  int (*reference_spans)(const char* reference, size_t size, void* to,
                         void (*span)(void* to, int book, int chapter, int first_verse,
                                      int last_verse));
};

/* ---- The speech module: espeak-ng and libsndfile ---- */
#define KESTRANE_SPEECH_INTERFACE 1

struct kestrane_speak_options {
  struct kestrane_str voice;    /* a voice's name, file or language; empty for `language` */
  struct kestrane_str language; /* "en" */
  int rate;                     /* words a minute */
};

struct kestrane_voice {
  struct kestrane_str name, language, file;
};

#define KESTRANE_AUDIO_WAV 0
#define KESTRANE_AUDIO_OGG_VORBIS 1

struct kestrane_speech_table {
  /* Samples a second of what speak gives; 0 when espeak-ng cannot start. */
  int (*sample_rate)(void);
  /* Mono 16-bit samples through `samples` as they are made, until it
   * returns 0. 0, or the reason through `why`. The behaviour is described
   * in speech/engine.hpp. */
  int (*speak)(const struct kestrane_speak_options* options, const char* text, size_t size,
               void* to, int (*samples)(void* to, const int16_t* samples, size_t count),
               kestrane_put why);
  /* The phonemes through `text`. 0, or the reason through `why`. */
  int (*phonemes)(const struct kestrane_speak_options* options, const char* text, size_t size,
                  void* to, kestrane_put text_out, kestrane_put why);
  /* Each installed voice through `voice`. */
  void (*voices)(void* to, void (*voice)(void* to, const struct kestrane_voice* v));
  /* A new audio file at `path` (a KESTRANE_AUDIO_ format). 0, or the reason. */
  int (*write_audio)(const char* path, size_t path_size, const int16_t* samples, size_t count,
                     int rate, int format, void* to, kestrane_put why);
};

#ifdef __cplusplus
}
#endif

#endif
