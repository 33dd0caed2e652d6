/* The floor for d88ls's listing of a sound disk: a minimal C program that
   walks the same headers and prints the same lines, with no checks, no flags
   and no notes. It reads the file through a 64 KiB window filled by pread,
   formats by hand, with a short path for the small numbers a listing is made
   of, into a 64 KiB block written with write(2), as a careful C programmer
   would for speed; what d88ls costs beyond this is the price of its checks. */
#include <fcntl.h>
#include <unistd.h>

static int g_disk;
static unsigned char g_window[1 << 16];
static long g_windowStart = -1;
static long g_windowLength = 0;
static char g_out[1 << 16];
static unsigned long g_used;

static void Flush(void) {
    if (g_used > sizeof g_out || write(1, g_out, g_used) < 0) _exit(1);
    g_used = 0;
}
static void Room(unsigned long size) {
    if (g_used + size > sizeof g_out) Flush();
}
static void Char(char c) {
    Room(1);
    g_out[g_used++] = c;
}
static void Text(const char* text) {
    while (*text != '\0')
        Char(*text++);
}
static void Int(long value) {
    char digits[20];
    int count = 0;
    Room(20);
    if (value < 10) {
        g_out[g_used++] = (char)('0' + value);
        return;
    }
    if (value < 1000) {
        if (value >= 100) g_out[g_used++] = (char)('0' + value / 100);
        g_out[g_used++] = (char)('0' + value / 10 % 10);
        g_out[g_used++] = (char)('0' + value % 10);
        return;
    }
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        g_out[g_used++] = digits[--count];
}
static void Hex2(int byte) {
    Char("0123456789ABCDEF"[byte >> 4]);
    Char("0123456789ABCDEF"[byte & 15]);
}

static int Le16(const unsigned char* p) {
    return p[0] | p[1] << 8;
}
static long Le32(const unsigned char* p) {
    return (long)((unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
                  (unsigned long)p[3] << 24);
}

/* The size bytes at position, or 0 at the end of the file. */
static const unsigned char* At(long position, long size) {
    if (position < g_windowStart || position + size > g_windowStart + g_windowLength) {
        g_windowStart = position;
        g_windowLength = (long)pread(g_disk, g_window, sizeof g_window, position);
        if (size > g_windowLength) return 0;
    }
    return g_window + (position - g_windowStart);
}

int main(int argc, char* argv[]) {
    static const char* const kLabels[] = {"2D", "2DD", "2HD", "1D", "1DD"};
    unsigned char header[688];
    long base = 0;
    if (argc != 2 || (g_disk = open(argv[1], O_RDONLY)) < 0) return 1;
    for (int image = 0; image < 64; ++image) {
        const unsigned char* bytes = At(base, 688);
        if (bytes == 0) break;
        for (int i = 0; i < 688; ++i)
            header[i] = bytes[i];
        Text("image ");
        Int(image);
        Text(": name \"");
        for (int i = 0; i < 16 && header[i] != 0; ++i)
            Char((char)header[i]);
        Text("\" media 0x");
        Hex2(header[0x1B]);
        if (header[0x1B] % 16 == 0 && header[0x1B] <= 0x40) {
            Char(' ');
            Text(kLabels[header[0x1B] / 16]);
        }
        Text(" size ");
        Int(Le32(header + 0x1C));
        Char('\n');
        for (int track = 0; track < 164; ++track) {
            long position = Le32(header + 0x20 + 4 * track);
            if (position == 0) continue;
            position += base;
            Text("image ");
            Int(image);
            Text(" track ");
            Int(track);
            Char(':');
            for (int i = 0;; ++i) {
                const unsigned char* sector = At(position, 16);
                if (sector == 0) break;
                int size = Le16(sector + 14);
                Room(32);
                for (int k = 0; k < 4; ++k) {
                    g_out[g_used++] = k == 0 ? ' ' : ',';
                    Int(sector[k]);
                }
                g_out[g_used++] = '=';
                Int(size);
                position += 16 + size;
                if (i + 1 >= Le16(sector + 4)) break;
            }
            Char('\n');
        }
        base += Le32(header + 0x1C);
    }
    Flush();
    close(g_disk);
    return 0;
}
