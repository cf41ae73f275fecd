// Writes the sdiftracks test fixtures into a directory as seeds for the
// whole-file SDIF reader's fuzz target.
#include <cstdio>
#include <string>

#include "support/track_fixtures.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_track_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    write_file(dir + "/clean.sdif", clean_trc_file(sorted_frames(partial_order_frames())));
    write_file(dir + "/ircam_like.sdif", ircam_like_file(partial_order_frames()));
    write_file(dir + "/hrm.sdif", hrm_file(partial_order_frames()));
    write_file(dir + "/two_streams.sdif", two_stream_file());
    write_file(dir + "/rbep.sdif", rbep_file());
    return 0;
}
