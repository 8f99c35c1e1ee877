/* A door in C that checks the kit's C calls give the error each misuse
 * deserves, before and during a call, and VELK_ENDED once the caller hangs
 * up. It says on standard error how many checks failed; the exit code is
 * velk_close's when none did, 3 otherwise. */
#include <velk/door_c.h>

#include <stdio.h>
#include <string.h>

/* Counts failures from every CHECK in main; it decides the exit code at the end. */
static int failed;

/* A failed check is reported and counted but does not stop the door, so one run shows all of them.
   The do-while makes the macro a single statement that takes a semicolon, even in an unbraced if. */
#define CHECK(what)                                                 \
    do {                                                            \
        if (!(what)) {                                              \
            ++failed;                                               \
            fprintf(stderr, "check failed, line %d: %s\n", __LINE__, #what); \
        }                                                           \
    } while (0)

/* A callback that does nothing: the hot key checks need a valid function pointer, not an effect. */
static void nothing(velk_door* door, void* user) {
    (void)door;
    (void)user;
}

int main(int argc, char** argv) {
    const velk_option own[] = {{.name = "--rounds", .takes_value = 1, .help = "how many rounds"}};
    velk_door_info info = {.name = "Checks", .version = "1.0", .options = own, .option_count = 1};
    /* Two descriptions that must be refused: this one leaves name NULL, the next one counts one
       option while its options pointer stays NULL. Members not named in the initializer are zero. */
    velk_door_info nameless = {.version = "1.0"};
    velk_door_info bad_options = {.name = "Checks", .version = "1.0", .option_count = 1};
    velk_door *door = NULL, *second = NULL;
    velk_lock* lock = NULL;
    int code = -1, value = 0, x = 0, y = 0;
    char text[8];
    const char *name, *given;

    CHECK(velk_kit_version_number() == VELK_KIT_VERSION);
    CHECK(strcmp(velk_kit_version(), VELK_KIT_VERSION_STRING) == 0);
    CHECK(velk_open(argc, argv, NULL, &door, &code) == VELK_INVALID);
    CHECK(velk_open(argc, argv, &nameless, &door, &code) == VELK_INVALID);
    CHECK(velk_open(argc, argv, &bad_options, &door, &code) == VELK_INVALID);
    CHECK(velk_open(argc, argv, &info, NULL, &code) == VELK_INVALID);
    /* No call is open yet: no handle is one. */
    CHECK(velk_print(NULL, "x") == VELK_INVALID);
    /* The address of an int stands for a handle that velk_open never gave out. It is expected to
       be told apart from NULL: VELK_NOT_OPEN here, VELK_INVALID above. */
    CHECK(velk_print((velk_door*)&code, "x") == VELK_NOT_OPEN);
    CHECK(velk_close((velk_door*)&code) == VELK_NOT_OPEN);
    /* The size includes the terminating NUL: 4 bytes hold "abc" and the NUL, and the cut is
       reported. A backquote is doubled, so "a`b" becomes "a``b", and a size of 0 leaves no room
       even for the NUL. */
    CHECK(velk_literal("abcdef", text, 4) == VELK_TRUNCATED && strcmp(text, "abc") == 0);
    CHECK(velk_literal("a`b", text, sizeof text) == VELK_OK && strcmp(text, "a``b") == 0);
    CHECK(velk_literal("x", text, 0) == VELK_INVALID);
    CHECK(velk_key_alt('q') == VELK_KEY_EXTENDED + 16 && velk_key_alt('1') == 0);

    /* When no call opens there is nothing to close, and the code velk_open stored becomes the exit
       code, whatever the checks above counted. */
    if (velk_open(argc, argv, &info, &door, &code) != VELK_OK) {
        fprintf(stderr, "the call did not open: %d\n", code);
        return code;
    }
    /* One call at a time: a second open is refused while the first is in use, and its handle stays
       NULL. */
    CHECK(velk_open(argc, argv, &info, &second, &code) == VELK_NOT_OPEN && second == NULL);
    /* Holds only when the door is started with --rounds and the value 3. That is the one option
       given, so index 1 is already out of range. */
    CHECK(velk_option_given(door, 0, &name, &given) == VELK_OK && strcmp(name, "--rounds") == 0 &&
          strcmp(given, "3") == 0);
    CHECK(velk_option_given(door, 1, &name, &given) == VELK_INVALID);
    CHECK(velk_print(door, NULL) == VELK_INVALID);
    CHECK(velk_set_colour(door, 32, 0) == VELK_INVALID);
    CHECK(velk_set_colour(door, 7, 8) == VELK_INVALID);
    CHECK(velk_set_colour(door, 14, -1) == VELK_OK);
    /* Column and row count from 1: column 0 and row 26 are refused, and the accepted position is
       read back unchanged. */
    CHECK(velk_move_to(door, 0, 1) == VELK_INVALID && velk_move_to(door, 1, 26) == VELK_INVALID);
    CHECK(velk_move_to(door, 10, 5) == VELK_OK && velk_where(door, &x, &y) == VELK_OK && x == 10 && y == 5);
    CHECK(velk_input(door, text, sizeof text, 0, NULL, 0) == VELK_INVALID);
    CHECK(velk_input(door, text, sizeof text, 127, NULL, 0) == VELK_INVALID);
    /* value held 0 before this call, so the -1 shows that the call sets it even when the file is
       not found. */
    CHECK(velk_show_file(door, "NO-SUCH-FILE", NULL, 0, &value) == VELK_NOT_FOUND && value == -1);
    CHECK(velk_prompt(door, -1, text, sizeof text) == VELK_INVALID);
    /* A name with a space and an exclamation mark gives VELK_FAILED, not VELK_INVALID, and leaves
       lock NULL, so the next check starts from a known state. */
    CHECK(velk_lock_take(door, "no good!", 0, &lock) == VELK_FAILED && lock == NULL);
    CHECK(velk_lock_take(door, "checks", 0, &lock) == VELK_OK && lock != NULL);
    CHECK(velk_lock_release(lock) == VELK_OK);
    CHECK(velk_send_to_node(door, 0, "x") == VELK_INVALID && velk_send_to_node(door, 256, "x") == VELK_INVALID);
    CHECK(velk_hot_key(door, 'A', nothing, NULL) == VELK_INVALID);
    CHECK(velk_hot_key(door, VELK_KEY_F(8), nothing, NULL) == VELK_OK);
    CHECK(velk_set_security(door, 65001) == VELK_INVALID);
    CHECK(velk_wait(door, -1) == VELK_INVALID);
    /* This line is the cue for the other side to hang up; the key wait below relies on it. */
    CHECK(velk_print(door, "Checks done; hang up now.\r\n") == VELK_OK);

    /* The caller hangs up while the door waits: the call is over, and every
     * call after it says so at once. */
    CHECK(velk_get_key(door, NULL, &value) == VELK_ENDED);
    CHECK(velk_print(door, "x") == VELK_ENDED);
    CHECK(velk_get_caller(door, &(velk_caller){0}) == VELK_ENDED);
    CHECK(velk_end(door, 5) == VELK_ENDED);
    fprintf(stderr, "%d checks failed\n", failed);
    /* The handle must still be closed after the caller has gone, and closing gives the exit code.
       The count is printed before that. */
    code = velk_close(door);
    return failed ? 3 : code;
}
