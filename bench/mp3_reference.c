/* The reference for bench/mp3.py: libmpg123 decoding whole MP3 files from memory to
 * interleaved 16-bit PCM, as the decoder's benchmark does. Built natively by the script.
 * Prints "FILE SECONDS_PER_DECODE SAMPLES" per file (samples of all channels). */
#include <mpg123.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Loads each file whole, decodes it once untimed for its sample count, then repeats the decode on
   the monotonic clock and prints the fastest run. DecodeAll makes and deletes a handle of its own
   each time, so handle setup is part of the measured time. mpg123_init runs before the first
   handle is made. */
static double Now (void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static long DecodeAll (const unsigned char * data, size_t bytes, unsigned char * pcm, size_t capacity) {
    static const long s_rates[] = { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
    mpg123_handle * mh = mpg123_new(NULL, NULL);
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0);          /* no gapless trimming, no resampling */
    /* Clears the accepted formats first, so the loop below leaves 16-bit output as the one
       encoding, at the file's own rate and channel count. */
    mpg123_format_none(mh);
    for (unsigned i = 0; i < sizeof(s_rates) / sizeof(s_rates[0]); ++i)
        mpg123_format(mh, s_rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(mh);
    size_t total = 0, done = 0;
    /* The first call hands over the whole input; the later ones pass none and just drain output
       behind what is already written. */
    int result = mpg123_decode(mh, data, bytes, pcm, capacity, &done);
    total += done;
    /* MPG123_NEW_FORMAT announces a stream's format and is no end. With all input fed,
       MPG123_NEED_MORE means it is used up and ends the loop, as an error does. */
    while (result == MPG123_OK || result == MPG123_NEW_FORMAT) {
        result = mpg123_decode(mh, NULL, 0, pcm + total, capacity - total, &done);
        total += done;
    }
    mpg123_delete(mh);
    return (long)(total / 2);
}

int main (int argc, char ** argv) {
    mpg123_init();
    for (int a = 1; a < argc; ++a) {
        FILE * f = fopen(argv[a], "rb");
        if (!f)
            return 1;
        fseek(f, 0, SEEK_END);
        size_t bytes = (size_t)ftell(f);
        fseek(f, 0, SEEK_SET);
        unsigned char * data = malloc(bytes);
        if (fread(data, 1, bytes, f) != bytes)
            return 1;
        fclose(f);
        size_t capacity = bytes * 200 + (1 << 20);
        unsigned char * pcm = malloc(capacity);
        long samples = DecodeAll(data, bytes, pcm, capacity);
        double best = 1e30, spent = 0;
        for (int run = 0; run < 3 || spent < 1.0; ++run) {
            double t0 = Now();
            DecodeAll(data, bytes, pcm, capacity);
            double t = Now() - t0;
            spent += t;
            if (t < best)
                best = t;
        }
        printf("%s %.6f %ld\n", argv[a], best, samples);
        free(pcm);
        free(data);
    }
    return 0;
}
