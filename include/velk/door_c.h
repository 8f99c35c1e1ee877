/* <velk/door_c.h>: the Velk door kit for C, and for any language that calls
 * C (Free Pascal, Python's ctypes, Rust, Go). The same calls as <velk/door.h>
 * (read its rules: display codes, the PC's characters, supervision), over an
 * opaque handle, with plain types and errors as return codes; nothing ever
 * unwinds through the caller's code.
 *
 *     velk_door* door;
 *     int code;
 *     velk_door_info info = {.name = "Hello", .version = "1.0"};
 *     if (velk_open(argc, argv, &info, &door, &code) != VELK_OK) return code;
 *     velk_print(door, "`f14:Hello!\r\n");
 *     velk_pause(door);
 *     return velk_close(door);
 *
 * Every call returns VELK_OK (0) or one of the negative codes below. Once a
 * call returns VELK_ENDED the call is over (time up, the caller gone, the
 * sysop ended it, the BBS asked for its line): every later call returns
 * VELK_ENDED at once, and the door should go to velk_close, which writes the
 * record back and gives the exit code. Texts out are always terminated and
 * cut to the room given (VELK_TRUNCATED says so). */
#ifndef VELK_DOOR_C_H
#define VELK_DOOR_C_H

#include <stddef.h>

#include <velk/version.h>

#ifdef __cplusplus
extern "C" {
#endif

enum velk_result {
    VELK_OK = 0,
    VELK_ENDED = -1,      /* the call has ended: go to velk_close */
    VELK_INVALID = -2,    /* a null handle or pointer, a value out of range */
    VELK_NOT_OPEN = -3,   /* no call is open on this handle (or another one is) */
    VELK_TRUNCATED = -4,  /* the text was cut to the room given */
    VELK_NOT_FOUND = -5,  /* no such display file */
    VELK_FAILED = -6      /* the BBS's file could not be written, the lock not taken (logged) */
};

/* The library's version: "1.0.0" and 10000 * major + 100 * minor + patch. */
const char* velk_kit_version(void);
int velk_kit_version_number(void);
/* A word for a result code, for a door's own messages. */
const char* velk_result_text(int result);

typedef struct velk_door velk_door;

typedef struct velk_option {
    const char* name;     /* "--board" */
    int takes_value;      /* 1: "--board NAME" or "--board=NAME" */
    const char* help;     /* its line in --help */
} velk_option;

typedef struct velk_door_info {
    const char* name;       /* required */
    const char* version;    /* required */
    const char* activity;   /* NULL or "": "User is in NAME" */
    const char* command;    /* NULL: the base name of argv[0] */
    const char* about;      /* NULL or --help's lines under the usage line */
    const char* notes;      /* NULL or --help's lines after the options */
    const velk_option* options;
    int option_count;
} velk_door_info;

/* Reads the command line, sets up the machine and starts the call (as
 * velk::kit::run does before its body). VELK_OK with *door set; otherwise
 * no call is open and *exit_code is what main() returns: VELK_ENDED for
 * --help and --version (0), a mistake on the command line (2, said on
 * standard error) or a call that could not start (written back; 0);
 * VELK_INVALID for a null pointer or an info without name and version;
 * VELK_NOT_OPEN when a call is open already. */
int velk_open(int argc, char** argv, const velk_door_info* info, velk_door** door, int* exit_code);
/* The door's own options given, in order: index 0 upwards; VELK_INVALID
 * past the last. *value is "" for an option that takes none. The texts
 * live until velk_close. */
int velk_option_given(velk_door* door, int index, const char** name, const char** value);
/* Ends the call: the exit procedure runs, the record goes back to the BBS,
 * the handle is freed. Returns the exit code for main(). */
int velk_close(velk_door* door);
/* Ends the call with this exit code, as the sysop's ALT-Q does: returns
 * VELK_ENDED, and velk_close returns the code. */
int velk_end(velk_door* door, int exit_code);

/* ---- Output */
int velk_print(velk_door* door, const char* text);
int velk_printf(velk_door* door, const char* format, ...) __attribute__((format(printf, 2, 3)));
/* text as it stands, for what a caller typed: into out, size bytes of room. */
int velk_literal(const char* text, char* out, size_t size);
/* foreground 0-15 (16-31 blinking), background 0-7 or -1 to keep it. */
int velk_set_colour(velk_door* door, int foreground, int background);
int velk_move_to(velk_door* door, int column, int row);
int velk_where(velk_door* door, int* column, int* row);
int velk_clear_screen(velk_door* door);
int velk_clear_line(velk_door* door);
/* *result as velk::kit::show_file: 0 shown, -2 declined at a pause, or the
 * stop key; VELK_NOT_FOUND when no form of the file exists. */
int velk_show_file(velk_door* door, const char* name, const char* stop_keys, int pause, int* result);
int velk_prompt(velk_door* door, int number, char* out, size_t size);

/* ---- Input: keys are 1-255, or VELK_KEY_EXTENDED + the scan code. */
#define VELK_KEY_EXTENDED 256
#define VELK_KEY_F(n) (VELK_KEY_EXTENDED + 58 + (n))
/* ALT and a letter; 0 for anything else. */
int velk_key_alt(char letter);
/* allowed: NULL or "" for any key. */
int velk_get_key(velk_door* door, const char* allowed, int* key);
int velk_wait_for_key(velk_door* door);
/* A line of at most max_length characters (1-126) into out (size bytes);
 * allowed: NULL for any; masked: echoed as '*'. */
int velk_input(velk_door* door, char* out, size_t size, int max_length, const char* allowed, int masked);
/* *answer 1 for yes, 0 for no; Enter gives default_yes. */
int velk_yes_no(velk_door* door, int default_yes, int* answer);
int velk_pause(velk_door* door);
int velk_wait(velk_door* door, int milliseconds);

/* ---- The caller */
#define VELK_PLAIN 0
#define VELK_ANSI 1
#define VELK_AVATAR 2
typedef struct velk_caller {
    char name[36];
    char handle[36];
    char location[26];
    int security;
    int minutes_left;
    int emulation;        /* VELK_PLAIN, VELK_ANSI or VELK_AVATAR */
    int utf8;
    int screen_rows;
    int local;
} velk_caller;
int velk_get_caller(velk_door* door, velk_caller* caller);
int velk_add_minutes(velk_door* door, int minutes);
int velk_set_security(velk_door* door, int level);

/* ---- The sysop's side */
typedef void (*velk_hot_key_proc)(velk_door* door, void* user);
/* proc NULL frees the key. */
int velk_hot_key(velk_door* door, int key, velk_hot_key_proc proc, void* user);
int velk_status_page(velk_door* door, const char* first, const char* second);
int velk_show_to_sysop(velk_door* door, const char* line);
/* sysop_keys, caller_keys, tune_file: NULL for "CcAa\x1b", " ", "page.ra".
 * *answer: the key, or 0 when nobody answered. */
int velk_page_sysop(velk_door* door, const char* reason, const char* sysop_keys, const char* caller_keys,
                    const char* tune_file, int* answer);
int velk_chat(velk_door* door);
int velk_set_activity(velk_door* door, const char* text);
int velk_log(velk_door* door, const char* line);

/* ---- Nodes and shared files */
int velk_node(velk_door* door, int* node);
int velk_system_directory(velk_door* door, char* out, size_t size);
int velk_program_directory(velk_door* door, char* out, size_t size);
int velk_send_to_node(velk_door* door, int node, const char* text);
int velk_show_node_messages(velk_door* door);
/* A lock held across nodes until velk_lock_release (or the program's end);
 * VELK_FAILED when another node kept it for wait_seconds. */
typedef struct velk_lock velk_lock;
int velk_lock_take(velk_door* door, const char* name, int wait_seconds, velk_lock** lock);
int velk_lock_release(velk_lock* lock);

#ifdef __cplusplus
}
#endif

#endif
