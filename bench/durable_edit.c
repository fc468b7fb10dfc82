/* The floor of a durable one-value edit: read an INI file, replace one key's value in one
 * section, write a private temporary file beside it, flush it, rename it over the file, flush the
 * folder. Nothing else: no parsing beyond finding the line, no checks, no history.
 *
 *   durable_edit FILE SECTION KEY VALUE
 *
 * Exit 0 when the value was replaced and the file is on the disk, 1 otherwise. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static char buffer[1 << 20];
static char output[(1 << 20) + 512];

/* Whether line [start, end) is the header of section (case folded, as INI names are). */
static int isHeader(const char* start, const char* end, const char* section) {
    const size_t length = strlen(section);
    while (start < end && (*start == ' ' || *start == '\t'))
        ++start;
    if (start >= end || *start != '[' || (size_t)(end - start) < length + 2)
        return 0;
    return strncasecmp(start + 1, section, length) == 0 && start[1 + length] == ']';
}

/* Whether line [start, end) begins a section. */
static int isAnyHeader(const char* start, const char* end) {
    while (start < end && (*start == ' ' || *start == '\t'))
        ++start;
    return start < end && *start == '[';
}

/* Where the value of key begins on line [start, end), or NULL when the line sets another key. */
static const char* valueOf(const char* start, const char* end, const char* key) {
    const size_t length = strlen(key);
    while (start < end && (*start == ' ' || *start == '\t'))
        ++start;
    if ((size_t)(end - start) < length || strncasecmp(start, key, length) != 0)
        return NULL;
    start += length;
    while (start < end && (*start == ' ' || *start == '\t'))
        ++start;
    if (start >= end || *start != '=')
        return NULL;
    ++start;
    while (start < end && (*start == ' ' || *start == '\t'))
        ++start;
    return start;
}

static int writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t wrote = write(fd, bytes, size);
        if (wrote <= 0)
            return -1;
        bytes += wrote;
        size -= (size_t)wrote;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fputs("usage: durable_edit FILE SECTION KEY VALUE\n", stderr);
        return 1;
    }
    const char* path = argv[1];
    const int in = open(path, O_RDONLY);
    if (in < 0)
        return 1;
    size_t size = 0;
    for (;;) {
        const ssize_t got = read(in, buffer + size, sizeof buffer - size);
        if (got < 0)
            return 1;
        if (got == 0)
            break;
        size += (size_t)got;
        if (size == sizeof buffer)
            return 1;
    }
    close(in);

    /* Find the value: the line in the section, up to its line end. */
    int inSection = 0;
    const char* valueStart = NULL;
    const char* valueEnd = NULL;
    for (const char* line = buffer; line < buffer + size && !valueStart;) {
        const char* end = memchr(line, '\n', (size_t)(buffer + size - line));
        if (!end)
            end = buffer + size;
        const char* text = end > line && end[-1] == '\r' ? end - 1 : end;
        if (isHeader(line, text, argv[2]))
            inSection = 1;
        else if (isAnyHeader(line, text))
            inSection = 0;
        else if (inSection && (valueStart = valueOf(line, text, argv[3])) != NULL)
            valueEnd = text;
        line = end + 1;
    }
    if (!valueStart)
        return 1;
    const size_t head = (size_t)(valueStart - buffer);
    const size_t value = strlen(argv[4]);
    const size_t tail = size - (size_t)(valueEnd - buffer);
    memcpy(output, buffer, head);
    memcpy(output + head, argv[4], value);
    memcpy(output + head + value, valueEnd, tail);

    /* A private temporary file beside the file, flushed, renamed over it; then the folder. */
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", path) >= (int)sizeof temporary)
        return 1;
    const int out = mkstemp(temporary); /* mode 0600 */
    if (out < 0)
        return 1;
    if (writeAll(out, output, head + value + tail) != 0 || fsync(out) != 0 || close(out) != 0 ||
        rename(temporary, path) != 0) {
        unlink(temporary);
        return 1;
    }
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", path);
    char* slash = strrchr(folder, '/');
    if (slash)
        *slash = '\0';
    else
        strcpy(folder, ".");
    const int dir = open(slash && folder[0] == '\0' ? "/" : folder, O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0)
        return 1;
    close(dir);
    return 0;
}
