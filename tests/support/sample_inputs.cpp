// The sample inputs, built frame by frame, and the sound-file beginnings.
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

// Little-endian fields for the RIFF headers.
static void put_le32(Bytes &out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

static void put_le16(Bytes &out, uint16_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// A 16-bit mono WAVE header at 16 kHz with 8 samples, under "RIFF" or
// "RF64" (whose sizes live in a ds64 chunk and read 0xFFFFFFFF here).
static Bytes wave_start(const char *magic)
{
    Bytes b;
    put_text(b, magic);
    put_le32(b, std::string(magic) == "RIFF" ? 52 : 0xFFFFFFFFu);
    put_text(b, "WAVEfmt ");
    put_le32(b, 16);
    put_le16(b, 1);
    put_le16(b, 1);
    put_le32(b, 16000);
    put_le32(b, 32000);
    put_le16(b, 2);
    put_le16(b, 16);
    put_text(b, "data");
    put_le32(b, 16);
    b.resize(b.size() + 16, 0);
    return b;
}

// An AIFF or AIFF-C header: FORM, the form type, a COMM chunk.
static Bytes aiff_start(const char *form_type)
{
    Bytes b;
    put_text(b, "FORM");
    put_be32(b, 46);
    put_text(b, form_type);
    put_text(b, "COMM");
    put_be32(b, 18);
    put_be16(b, 1);
    put_be32(b, 8);
    put_be16(b, 16);
    const unsigned char rate_16000[10] = {0x40, 0x0C, 0xFA, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), rate_16000, rate_16000 + 10);
    put_text(b, "SSND");
    put_be32(b, 24);
    b.resize(b.size() + 24, 0);
    return b;
}

std::vector<SoundFileStart> sound_file_starts()
{
    // FLAC: the marker, then the STREAMINFO block (type 0, last, 34 bytes).
    Bytes flac;
    put_text(flac, "fLaC");
    flac.insert(flac.end(), {0x80, 0x00, 0x00, 0x22});
    flac.resize(flac.size() + 34, 0x11);
    // Ogg: the capture pattern, version 0, the beginning-of-stream flag,
    // then the rest of the page header and a Vorbis identification packet.
    Bytes ogg;
    put_text(ogg, "OggS");
    ogg.insert(ogg.end(), {0x00, 0x02});
    ogg.resize(ogg.size() + 21, 0);
    ogg.push_back(30);
    ogg.push_back(1);
    put_text(ogg, "vorbis");
    ogg.resize(ogg.size() + 23, 0);
    return {{"WAVE", wave_start("RIFF")}, {"RF64 WAVE", wave_start("RF64")}, {"AIFF", aiff_start("AIFF")},
            {"AIFF-C", aiff_start("AIFC")}, {"FLAC", flac}, {"Ogg", ogg}};
}
