/* The floor of a catalog run: the least a program can do for one, as a
 * small C program does it. It opens a ZIP or ARC archive, reads the bytes
 * a catalog needs (the end record and the central directory; the ARC
 * member headers through a 32 KB window), formats one line per member and
 * writes them to ARCLIST.TXT in the current directory.
 *
 *   floor ARCHIVE.ZIP | ARCHIVE.ARC
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

/* Line keeps at most MaxLines lines. Its longest possible line is 43 characters (a ten-digit size,
   a three-digit year), so the 48 bytes allowed for each in text are enough. */
enum { WindowBytes = 32768, MaxLines = 700 };

static uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t Le32(const uint8_t* p) { return (uint32_t)Le16(p) | (uint32_t)Le16(p + 2) << 16; }

static char text[MaxLines * 48 + 256];
/* Where the next text goes. main sets it with the heading before a catalog function runs, since
   Line appends from here. */
static size_t used;
static int lines;

/* Members past MaxLines are still counted in lines, so the total includes them though no text is
   added. Date 5821h gives 01-01-124, because years count on from 80; hour 0 shows as 12 a, hour 13
   as 1 p. */
static void Line(const char* name, size_t nameLength, uint32_t size, uint16_t date, uint16_t time) {
    if (lines++ >= MaxLines) return;
    int hours = time >> 11;
    const char suffix = hours >= 12 ? 'p' : 'a';
    if (hours > 12) hours -= 12;
    if (hours == 0) hours = 12;
    used += (size_t)snprintf(text + used, sizeof text - used, " %-13.*s%8u %02d-%02d-%d %2d:%02d%c\r\n",
                             (int)(nameLength > 13 ? 13 : nameLength), name, size, date >> 5 & 15, date & 31,
                             80 + (date >> 9), hours, time >> 5 & 63, suffix);
}

static int CatalogZip(int fd, off_t length) {
    /* The 22-byte end record plus the longest comment its 16-bit length allows, 65535 bytes. */
    static uint8_t tail[65557];
    const size_t tailLength = length < (off_t)sizeof tail ? (size_t)length : sizeof tail;
    if (pread(fd, tail, tailLength, length - (off_t)tailLength) != (ssize_t)tailLength) return -1;
    /* Searches backwards, so the signature nearest the end of the file decides. The first i is
       tailLength - 22, which keeps the whole record inside tail; with fewer than 22 bytes the body
       never runs. */
    for (size_t i = tailLength >= 22 ? tailLength - 22 + 1 : 0; i-- > 0;) {
        if (memcmp(tail + i, "PK\5\6", 4) != 0) continue;
        const uint16_t count = Le16(tail + i + 10);
        const uint32_t directoryLength = Le32(tail + i + 12), offset = Le32(tail + i + 16);
        uint8_t* directory = malloc(directoryLength);
        if (directory == NULL || pread(fd, directory, directoryLength, offset) != (ssize_t)directoryLength) {
            free(directory);
            return -1;
        }
        size_t at = 0;
        for (int n = 0; n < count && at + 46 <= directoryLength; ++n) {
            const uint8_t* h = directory + at;
            const uint16_t nameLength = Le16(h + 28);
            /* The name must lie inside the directory before Line reads it. A directory cut off
               here keeps the members already listed and still counts as success. */
            if (at + 46 + nameLength > directoryLength) break;
            Line((const char*)h + 46, nameLength, Le32(h + 24), Le16(h + 14), Le16(h + 12));
            at += 46u + nameLength + Le16(h + 30) + Le16(h + 32);
        }
        free(directory);
        return 0;
    }
    return -1;
}

static int CatalogArc(int fd, off_t length) {
    static uint8_t window[WindowBytes];
    off_t windowStart = 0, position = 0;
    ssize_t windowLength = 0;
    while (position + 29 <= length && lines < 500) {
        /* Refills unless the whole 29-byte header is in the window; the zero windowLength forces
           the first read. A header at 32750 would end at 32779, past 32768, so the window is read
           again starting at that header. */
        if (position < windowStart || position + 29 > windowStart + windowLength) {
            windowStart = position;
            windowLength = pread(fd, window, WindowBytes, position);
            if (windowLength < 29) return -1;
        }
        const uint8_t* h = window + (position - windowStart);
        /* The end marker, or a byte that starts no header, ends the list without failing. */
        if (h[0] != 0x1A || h[1] == 0) break;
        Line((const char*)h + 2, strnlen((const char*)h + 2, 13), Le32(h + 25), Le16(h + 19), Le16(h + 21));
        position += 29 + (off_t)Le32(h + 15);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: floor ARCHIVE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    const char* dot = strrchr(argv[1], '.');
    used = (size_t)snprintf(text, sizeof text, "\r\n Archive: %s %ld\r\n \r\n", argv[1], (long)st.st_size);
    /* A name with any other extension, or none, is read as ZIP. */
    const int failed = dot != NULL && strcasecmp(dot, ".arc") == 0 ? CatalogArc(fd, st.st_size)
                                                                   : CatalogZip(fd, st.st_size);
    close(fd);
    if (failed) {
        fprintf(stderr, "floor: %s: not read\n", argv[1]);
        return 1;
    }
    used += (size_t)snprintf(text + used, sizeof text - used, " \r\n Total: %d files.\r\n", lines);
    const int out = open("ARCLIST.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    /* close is checked too, as a write error may only show up there. */
    if (out < 0 || write(out, text, used) != (ssize_t)used || close(out) != 0) {
        perror("ARCLIST.TXT");
        return 1;
    }
    return 0;
}
