// Writes the golden digests of the reference song renders to the file named
// by the first argument (normally tests/golden/renders.txt of the source tree).

#include "support/GoldenSongs.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <renders.txt>\n", argv[0]);
        return 2;
    }
    std::string text;
    {
        GoldenSongs songs;
        if (!songs.ready()) {
            std::fprintf(stderr, "%s\n", songs.failure.c_str());
            return 1;
        }
        const std::vector<GoldenDigest> renders = songs.renderAll();
        if (!songs.ready()) {
            std::fprintf(stderr, "%s\n", songs.failure.c_str());
            return 1;
        }
        text = GoldenSongs::format(songs.inputDigests(), renders);
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
