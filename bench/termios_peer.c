/* The lines Pyrova sends, sent by a bare C client on termios: a peer of scripts/bench, the least
 * any program can do on the line.
 *
 *   pyrova_termios_peer DEVICE BAUD LINES
 *
 * Opens DEVICE raw at BAUD, sends each line of the LINES file ("PHASE Q TEXT" answered, "PHASE W
 * TEXT" not; TEXT with \xNN and \\ escapes; '#' comments), reads one reply line where one is due,
 * and prints one RESULT line per phase: its time and the bytes each way. */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kMaxLine = 65536 };

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void Fail(const char* what, const char* detail) {
    fprintf(stderr, "pyrova_termios_peer: %s%s\n", what, detail);
    exit(1);
}

/* Undoes the transcript's escapes in place; returns the length. */
static size_t Unescape(char* text) {
    size_t out = 0;
    for (size_t in = 0; text[in] != '\0'; ++out) {
        if (text[in] == '\\' && text[in + 1] == 'x' && text[in + 2] && text[in + 3]) {
            const char hex[3] = {text[in + 2], text[in + 3], '\0'};
            text[out] = (char)strtol(hex, NULL, 16);
            in += 4;
        } else if (text[in] == '\\' && text[in + 1] == '\\') {
            text[out] = '\\';
            in += 2;
        } else {
            text[out] = text[in++];
        }
    }
    return out;
}

static speed_t Speed(long baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        Fail("unsupported baud rate", "");
        return B0;
    }
}

static int OpenPort(const char* device, long baud) {
    const int fd = open(device, O_RDWR | O_NOCTTY);
    struct termios settings;
    if (fd < 0 || tcgetattr(fd, &settings) != 0) {
        Fail("cannot open ", device);
    }
    cfmakeraw(&settings);
    cfsetspeed(&settings, Speed(baud));
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &settings) != 0 || tcflush(fd, TCIOFLUSH) != 0) {
        Fail("cannot set up ", device);
    }
    return fd;
}

static void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) {
            Fail("write failed", "");
        }
        data += n;
        size -= (size_t)n;
    }
}

/* Reads up to and including the reply's LF; returns its length. A reply comes only after its
 * line, so nothing past the LF can arrive in the same read. */
static size_t ReadReply(int fd, char* reply) {
    size_t size = 0;
    while (size == 0 || reply[size - 1] != '\n') {
        const ssize_t n = read(fd, reply + size, kMaxLine - size);
        if (n <= 0 || size + (size_t)n >= kMaxLine) {
            Fail("no reply line", "");
        }
        size += (size_t)n;
    }
    return size;
}

/* A status query's answer must say no error: in the reply to a line with "*ESR?" before its
 * check value ("...;*ESR?;*ESE n;*ESE?"), the field before the last has no error bit set. */
static void CheckReply(const char* line, size_t lineSize, char* reply, size_t replySize) {
    static const char kStatusQuery[] = ";*ESR?;*ESE ";
    reply[replySize] = '\0';
    char text[kMaxLine + 1];
    memcpy(text, line, lineSize);
    text[lineSize] = '\0';
    if (strstr(text, kStatusQuery) == NULL) {
        return;
    }
    char* last = strrchr(reply, ';');
    if (last == NULL) {
        Fail("no status field in ", reply);
    }
    *last = '\0';
    const char* field = strrchr(reply, ';');
    const long status = strtol(field ? field + 1 : reply, NULL, 10);
    *last = ';';
    if ((status & 0x3C) != 0) {
        Fail("the instrument reported an error: ", reply);
    }
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: pyrova_termios_peer DEVICE BAUD LINES\n");
        return 2;
    }
    const long baud = strtol(argv[2], NULL, 10);
    FILE* lines = fopen(argv[3], "r");
    if (lines == NULL) {
        Fail("cannot read ", argv[3]);
    }
    static char row[kMaxLine];
    static char reply[kMaxLine + 1];
    int phase = -1;
    size_t out = 0, in = 0;
    double start = Now();
    const int fd = OpenPort(argv[1], baud);
    while (fgets(row, sizeof row, lines) != NULL) {
        row[strcspn(row, "\n")] = '\0';
        int rowPhase = 0;
        char kind = 0;
        int textAt = 0;
        if (row[0] == '#' || row[0] == '\0') {
            continue;
        }
        if (sscanf(row, "%d %c %n", &rowPhase, &kind, &textAt) != 2 || textAt == 0) {
            Fail("bad row in the lines file: ", row);
        }
        if (rowPhase != phase && phase >= 0) {
            const double now = Now();
            printf("RESULT termios baud=%ld phase=%d seconds=%.6f out=%zu in=%zu\n", baud, phase,
                   now - start, out, in);
            start = now;
            out = in = 0;
        }
        phase = rowPhase;
        char* text = row + textAt;
        size_t size = Unescape(text);
        text[size++] = '\n';
        WriteAll(fd, text, size);
        out += size;
        if (kind == 'Q') {
            const size_t replySize = ReadReply(fd, reply);
            in += replySize;
            CheckReply(text, size - 1, reply, replySize);
        }
    }
    const double now = Now();
    close(fd);
    if (phase >= 0) {
        printf("RESULT termios baud=%ld phase=%d seconds=%.6f out=%zu in=%zu\n", baud, phase,
               now - start, out, in);
    }
    fclose(lines);
    return 0;
}
