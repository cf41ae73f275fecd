// Reading an edit file. Each step is an object with one key naming the step
// as its option is named (without the dashes) and the option's value, as
// text or as a number; a transpose, shift or gain may also name the tracks
// it changes. Anything else in the file is refused, so that a misspelt
// step does not pass unnoticed.
#include "mqedit/edits_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "mqedit/options.h"

using nlohmann::json;

static bool value_text(const json &value, std::string *text)
{
    if (value.is_string()) {
        *text = value.get<std::string>();
        return true;
    }
    if (value.is_number_integer()) {
        *text = std::to_string(value.get<long long>());
        return true;
    }
    if (value.is_number()) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", value.get<double>());
        *text = buffer;
        return true;
    }
    return false;
}

static bool transformation_with_tracks(StepKind kind)
{
    return kind == STEP_TRANSPOSE || kind == STEP_SHIFT || kind == STEP_GAIN;
}

// One step object; 0, or -1 with *why.
static int take_step(const json &object, size_t index, EditStep *step, std::string *why)
{
    std::string where = "step " + std::to_string(index + 1) + ": ";
    if (!object.is_object()) {
        *why = where + "not an object";
        return -1;
    }
    const json *main = nullptr;
    std::string name;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "tracks" && object.size() == 2)
            continue;   // the scope of a transformation, read below
        if (main != nullptr) {
            *why = where + "more than one step in one object";
            return -1;
        }
        main = &it.value();
        name = it.key();
    }
    if (main == nullptr) {
        *why = where + "no step named";
        return -1;
    }
    std::string text;
    if (!value_text(*main, &text)) {
        *why = where + "the value of \"" + name + "\" is neither text nor a number";
        return -1;
    }
    std::string reason;
    if (take_step_value(name.c_str(), text.c_str(), step, &reason) != 0) {
        *why = where + (reason.empty() ? "unknown step \"" + name + "\"" : reason);
        return -1;
    }
    if (object.size() == 2) {
        std::string tracks;
        if (!transformation_with_tracks(step->kind)) {
            *why = where + "only transpose, shift and gain take \"tracks\"";
            return -1;
        }
        if (!value_text(object["tracks"], &tracks) || parse_track_list(tracks.c_str(), &step->tracks) != 0) {
            *why = where + "invalid \"tracks\" (a list of track numbers and ranges, as \"3,5-9\")";
            return -1;
        }
        step->scoped = true;
    }
    return 0;
}

int read_edits_file(const char *path, std::vector<EditStep> *steps, std::string *why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = std::strerror(errno);
        return -1;
    }
    json document = json::parse(in, nullptr, false);
    if (document.is_discarded()) {
        *why = "not a JSON document";
        return -1;
    }
    if (!document.is_object() || !document.contains("mqedit") || !document.contains("steps") ||
        document.size() != 2) {
        *why = "an edit file is an object with the keys \"mqedit\" and \"steps\" alone";
        return -1;
    }
    if (document["mqedit"] != 1) {
        *why = "\"mqedit\" must be 1, the version of edit files this mqedit reads";
        return -1;
    }
    const json &list = document["steps"];
    if (!list.is_array()) {
        *why = "\"steps\" must be an array";
        return -1;
    }
    std::vector<EditStep> read;
    for (size_t i = 0; i < list.size(); i++) {
        EditStep step;
        if (take_step(list[i], i, &step, why) != 0)
            return -1;
        read.push_back(step);
    }
    steps->insert(steps->end(), read.begin(), read.end());
    return 0;
}
