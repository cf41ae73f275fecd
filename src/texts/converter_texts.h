// The converter's messages: fixed texts that scripts may rely on, each with
// the stream it goes to, changed only together with trackweld(1), whose
// DIAGNOSTICS section lists them. They stay string literals, so that the
// compiler checks every format against its arguments. Most begin with a
// newline and end without one, so that each line is ended by the next
// message. The usage and --help texts live in driver/command_line.cpp.
#ifndef TRACKWELD_TEXTS_CONVERTER_TEXTS_H
#define TRACKWELD_TEXTS_CONVERTER_TEXTS_H

// Standard output: the banner, the file names and the run summary.
#define TEXT_BANNER "\nTRACKWELD: convert sdif 1TRC data to HARMOVA MQ data file\n"
#define TEXT_FILE_NAMES "\nINFILE = %s\nHEADFILE = %s\n"
#define TEXT_RESCALED "\nUsed 16bit rescaling:"
#define TEXT_NOT_RESCALED "\nNo rescaling used:"
#define TEXT_MAXAMP "\nmaxamp = %.4f in frame %d"
#define TEXT_FREQUENCY_RANGE "\nmin frequency = %.4f, max frequency = %.4f"
#define TEXT_FFT_LENGTH "\nprojected fft length = %d, fa = %.4f"
#define TEXT_COMPLETED "\nFile conversion completed"

// Standard output: warnings, which the run goes on after.
#define TEXT_UNRECOGNIZED_FLAG "\nunrecognized flag option %s"   // then the usage, exit 1
#define TEXT_FREQUENCY_OVERLAP "\nWARNING: frequency overlap in frame %d, by partial %d: partial skipped\n"
#define TEXT_FRAMELEN_REDUCED "framelen reduced to %d\n"

// Standard output: the link checks of a frame about to be written.
#define TEXT_LINK_ANOMALY "\nLINK ANOMALY: peakptr[0]->link = %d, linka = %d\n"
#define TEXT_NO_FORWARD_MATCH "error in link matching step: no forward match!\n"
#define TEXT_FMATCH_NOT_NULL "==>BUT fmatch is not NULL\n"
#define TEXT_MATCH_TO "  match to f=%7.4f\n"
#define TEXT_MATCHED_BACK "forward link matched back to f=%7.4f\n"
#define TEXT_PREV_LINK "prev link=%d, p f=%7.4f, f=%7.4f\n"
#define TEXT_NEXT_LINK "next link=%d, n f=%7.4f\n"

// Standard output: failures that end the run with status 1.
#define TEXT_NO_MEMORY_FOR_PEAKS "\nNo memory for peaks\n"
#define TEXT_FRAME_ALLOC_ERROR "peakptr[0] alloc error!\n"   // a frame's head node
#define TEXT_TRACK_END_ALLOC_ERROR "peakptr[1] alloc error!\n"   // a death or birth
#define TEXT_FILE_WRITE_ERROR "file write error\n"   // a frame's count; on standard error for its records

// Standard error: the failures that end the run with status 1, and the
// warning of a frame of another stream.
#define TEXT_INSUFFICIENT_ARGUMENTS "\nTRACKWELD: insufficient arguments"   // then the usage
#define TEXT_OTHER_STREAM "\nWARNING: multiple stream IDs found - skipping"
#define TEXT_INVALID_EPOCH "\ninvalid SOURCE_DATE_EPOCH: %s"
#define TEXT_TIME_FAILED "time():"   // through perror, with the system's text
#define TEXT_CANNOT_OPEN_SDIF "\nCouldn't open %s: %s\n"
#define TEXT_CANNOT_OPEN_HEAD "\nunable to open header file %s"
#define TEXT_BAD_HEAD "\nerror reading headfile"
#define TEXT_NO_FRAME_BUFFER "No memory for track data buffer\n"
#define TEXT_OUTPUT_IS_INPUT "\nunable to open outfile %s: same file as %s"
#define TEXT_OUTPUT_NOT_REGULAR "\nunable to open outfile %s: not a regular file"
#define TEXT_CANNOT_OPEN_OUTPUT "\nunable to open outfile %s"
#define TEXT_HEADER_WRITE_FAILED "\nerror writing header data to outfile"
#define TEXT_NOT_1TRC "\nframe is not 1TRC: cannot continue"
#define TEXT_BAD_FRAME_SIZE "\nbad frame size in frame %d: cannot continue"
#define TEXT_READ_ERROR "\nerror reading infile"
#define TEXT_NOT_FLOATS "\nsorry - data not floats"
#define TEXT_TRACKS_READ_ERROR "\nerror reading tracks"
#define TEXT_CANNOT_REWIND "\nunable to rewind outfile to update header"
#define TEXT_HEADER_UPDATE_FAILED "\nerror updating outfile header data"
#define TEXT_CANNOT_SEEK_END "\nunable to rewind to end of outfile"
// TEXT_FILE_WRITE_ERROR also goes here: the records of a frame, and the
// output's final flush and close.

// Standard error, after the run summary of a completed MQ file: the run
// still fails, with status 1.
#define TEXT_INCOMPLETE_SDIF "\nincomplete SDIF file: it ends inside the header of frame %d"
#define TEXT_STDOUT_LOST "\nwrite error on standard output"

// Standard error, after the run summary of a completed MQ file when rows
// were dropped as frequency overlaps; the status stays as it was.
#define TEXT_OVERLAP_NOTE "\nWARNING: %lld %s in %d %s dropped as frequency overlaps; " \
    "a file not written by mqanalyze goes through `sdiftracks IN OUT` first"

// Standard error, after TEXT_BAD_HEAD: a head file that is a sound file or
// an SDIF file given in its place.
#define TEXT_HEAD_IS_SOUND "\n%s: this is a sound file, not a head file (mqhead writes one)"
#define TEXT_HEAD_IS_SDIF "\n%s: this is an SDIF file, not a head file (mqhead writes one)"

#endif
