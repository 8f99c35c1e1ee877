/* Guess the number, in C against the kit's C calls: a number from 1 to 100
 * in at most seven guesses, and a high-score list of the ten callers who
 * needed the fewest, kept in GUESS.SCO of the BBS's system directory under
 * the kit's node lock. Every call's result is looked at: VELK_ENDED means
 * the caller is gone (or out of time), and the door goes to velk_close. */
#include <velk/door_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define TRIES 7
#define KEPT 10

struct score {
    int tries;
    char name[36];
};

static void score_file(velk_door* door, char* path, size_t size) {
    char dir[256];
    if (velk_system_directory(door, dir, sizeof dir) != VELK_OK) dir[0] = '\0';
    snprintf(path, size, "%sGUESS.SCO", dir);
}

/* "tries name" a line, best first. */
static int read_scores(const char* path, struct score* s) {
    int n = 0;
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    while (n < KEPT && fscanf(f, "%d %35[^\n]", &s[n].tries, s[n].name) == 2)
        if (s[n].tries >= 1 && s[n].tries <= TRIES) ++n;
    fclose(f);
    return n;
}

/* Through a file beside it, so a full disk leaves the old list whole. */
static int write_scores(const char* path, const struct score* s, int n) {
    char fresh[320];
    snprintf(fresh, sizeof fresh, "%s.new", path);
    FILE* f = fopen(fresh, "w");
    if (!f) return 0;
    for (int i = 0; i < n; ++i) fprintf(f, "%d %s\n", s[i].tries, s[i].name);
    if (fclose(f) != 0) return 0;
    return rename(fresh, path) == 0;
}

static int add_score(velk_door* door, const char* name, int tries) {
    char path[300];
    struct score s[KEPT + 1];
    velk_lock* lock;
    score_file(door, path, sizeof path);
    if (velk_lock_take(door, "guess", 30, &lock) != VELK_OK) return 0;
    int n = read_scores(path, s);
    int at = n;
    while (at > 0 && s[at - 1].tries > tries) --at;
    if (at < KEPT) {
        memmove(&s[at + 1], &s[at], (size_t)(n - at) * sizeof s[0]);
        s[at].tries = tries;
        snprintf(s[at].name, sizeof s[at].name, "%s", name);
        /* One line a score, whatever bytes the BBS put in the name. */
        for (char* c = s[at].name; *c; ++c)
            if ((unsigned char)*c < 32) *c = '?';
        if (n < KEPT) ++n;
    }
    int written = write_scores(path, s, n);
    velk_lock_release(lock);
    return written;
}

static int show_scores(velk_door* door) {
    char path[300], shown[80];
    struct score s[KEPT];
    velk_lock* lock;
    int n = 0, r;
    score_file(door, path, sizeof path);
    if (velk_lock_take(door, "guess", 30, &lock) == VELK_OK) {
        n = read_scores(path, s);
        velk_lock_release(lock);
    }
    r = velk_print(door, "\r\n`f14:The best guessers\r\n");
    for (int i = 0; i < n && r == VELK_OK; ++i) {
        velk_literal(s[i].name, shown, sizeof shown);
        r = velk_printf(door, "`f11:%2d. `f15:%-36s `f10:%d guesses\r\n", i + 1, shown, s[i].tries);
    }
    if (n == 0 && r == VELK_OK) r = velk_print(door, "`f8:Nobody yet.\r\n");
    return r;
}

/* One game; VELK_OK when it ended with the number found or the tries gone. */
static int play(velk_door* door, const velk_caller* caller) {
    const int number = 1 + rand() % 100;
    char line[8];
    int r = velk_clear_screen(door);
    if (r == VELK_OK) r = velk_print(door, "`f14:I am thinking of a number from 1 to 100.\r\n");
    for (int tries = 1; tries <= TRIES && r == VELK_OK; ++tries) {
        if ((r = velk_printf(door, "`f7:Guess %d of %d: `f15:", tries, TRIES)) != VELK_OK) break;
        if ((r = velk_input(door, line, sizeof line, 3, "0123456789", 0)) != VELK_OK) break;
        const int guess = atoi(line);
        if (guess == number) {
            r = velk_printf(door, "`f10:Right, in %d!\r\n", tries);
            if (r == VELK_OK && !add_score(door, caller->name, tries))
                r = velk_log(door, "Guess: the high scores could not be written");
            return r;
        }
        r = velk_print(door, guess < number ? "`f12:Higher.\r\n" : "`f12:Lower.\r\n");
    }
    if (r == VELK_OK) r = velk_printf(door, "`f12:It was %d.\r\n", number);
    return r;
}

int main(int argc, char** argv) {
    velk_door_info info = {.name = "Guess", .version = "1.0", .activity = "Guessing numbers",
                           .about = "Guess the number from 1 to 100 in seven tries; the best are kept.\n"};
    velk_door* door;
    velk_caller caller;
    int code, again = 1;
    if (velk_open(argc, argv, &info, &door, &code) != VELK_OK) return code;
    srand((unsigned)time(NULL) ^ (unsigned)clock());
    int r = velk_get_caller(door, &caller);
    while (r == VELK_OK && again) {
        r = play(door, &caller);
        if (r == VELK_OK) r = show_scores(door);
        if (r == VELK_OK) r = velk_print(door, "\r\n`f10:Another game? `f7:(Y/n) ");
        if (r == VELK_OK) r = velk_yes_no(door, 1, &again);
    }
    return velk_close(door);
}
