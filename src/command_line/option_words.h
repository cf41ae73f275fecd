// The words of the tools' command lines: long options "--name" with a value
// as "--name=VALUE" or as the next word, the numbers they take, and the
// usage error every tool reports in the same two lines.
#ifndef TRACKWELD_COMMAND_LINE_OPTION_WORDS_H
#define TRACKWELD_COMMAND_LINE_OPTION_WORDS_H

#include <cstddef>
#include <cstdio>

// Writes "TOOL: MESSAGEDETAIL" and the pointer to TOOL --help to err; -1.
int usage_error(FILE *err, const char *tool, const char *message, const char *detail);

// The words of argv after the program's name, in order. An operand (a
// file name) is a word that does not start with '-', a lone "-", or any
// word after "--"; every other word is an option.
struct WordWalk {
    int argc;
    char **argv;
    int at = 0;                             // the index of the word last given
    bool options_done = false;              // "--" seen
    const char *operands[2] = {nullptr, nullptr};   // the first two operands
    int operand_count = 0;                  // all of them
};

enum WordKind { WORD_END, WORD_OPTION, WORD_HELP, WORD_VERSION };

// The next option into *option, and its kind: "--help" and "--version"
// have their own; the operands on the way are gathered in the walk and "--"
// is passed over; WORD_END after the last word.
WordKind next_option(WordWalk *walk, const char **option);

// For WORD_HELP or WORD_VERSION: sets *help or *version and gives true (the
// command line then says nothing more); false for any other kind.
bool help_or_version(WordKind kind, bool *help, bool *version);

// For a tool that reads one file and writes another: the walk's two
// operands into *input and *output and 0, or else -1 after the usage error
// that says which is missing or that there are more; input_kind and
// output_kind name the two files ("MQ file", "sound file").
int take_input_and_output(const WordWalk *walk, const char *tool, const char *input_kind, const char *output_kind,
                          const char **input, const char **output, FILE *err);

// True when arg is the option name, alone or as "name=VALUE".
bool is_option(const char *arg, const char *name);

// The value of the option name, the word last given: the text after "=",
// or else the next word (the walk then moves past it); null when there is
// no next word.
const char *option_value(WordWalk *walk, const char *name);

// One line of a tool's table of its options: the option's name, the number
// the tool knows it by, and, for an option that takes a value, the usage
// error when the value is missing ("option --rate needs ..."). An option
// without needs takes no value and is matched only alone; one that names a
// file takes an empty value as missing too.
struct OptionForm {
    const char *name;
    int id;
    const char *needs;   // null: the option takes no value
    bool names_file = false;
};

// arg, the option the walk gave last, looked up in the tool's table of count
// forms: the form's id, with its value in *value (null for an option that
// takes none); or -1 after the usage error of an option that is not in the
// table or lacks its value.
int take_option_form(WordWalk *walk, const char *arg, const OptionForm *forms, size_t count, const char *tool,
                     const char **value, FILE *err);

// length decimal digits at text (1 to 18 of them, so within long); 0, or -1
// when text is anything else.
int parse_digits(const char *text, size_t length, long *value);

// A finite decimal number filling the whole text, white space not allowed
// before it; 0, or -1 otherwise.
int parse_finite_number(const char *text, double *value);

#endif
