// The sample inputs, built frame by frame.
#include "support/sample_inputs.h"

Bytes multi_stream_sample()
{
    SdifBuilder b = sdif_file(16);
    begin_frame(b, 0.01, 3, 2);
    add_matrix(b, {{100, 0.5f, 0.25f}, {200, 0.25f, -1.0f}, {300, 0.125f, 3.0f}});
    add_matrix(b, {{150, 0.5f, 1.5f}, {250, 0.5f, -3.0f}});
    begin_frame(b, 0.02, 7, 2);
    add_matrix(b, {{120, 0.5f, 0}, {220, 0.5f, 0}});
    add_matrix(b, {{330, 0.5f, 0}});
    begin_frame(b, 0.03, 3, 3);
    add_matrix(b, {});
    add_matrix(b, {{101, 0.5f, 0.5f}, {205, 0.25f, 1.0f}, {199, 0.75f, 0}, {310, 0.125f, 2.0f}});
    add_matrix(b, {{152, 0.5f, -2.0f}});
    begin_frame(b, 0.04, 3, 0);
    begin_frame(b, 0.05, 7, 1);
    add_matrix(b, {{440, 1.0f, 0}});
    begin_frame(b, 0.06, 3, 2);
    add_matrix(b, {{130, 0.5f, 0.1f}, {260, 0.5f, 0.2f}});
    add_matrix(b, {{130, 0.5f, 0.3f}});
    begin_frame(b, 0.07, 3, 1);
    add_matrix(b, {{120, 0.5f, 0}, {255, 0.25f, 0}, {600, 0.5f, 0}});
    return sdif_bytes(b);
}
