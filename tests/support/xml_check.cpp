// The XML check: a single pass over the text, keeping the open elements.
#include "support/xml_check.h"

#include <cctype>
#include <cstring>
#include <vector>

// Checks that a text's tags nest, reading left to right with one index and a stack of open element
// names. An opening tag pushes its name once its attributes have passed, and a closing tag must
// match the top of the stack. The first fault ends the check through the helper here, which stores
// the reason and gives the false that the caller returns.
static bool fail(std::string *why, const std::string &reason)
{
    *why = reason;
    return false;
}

bool well_formed_xml(const std::string &doc, const std::string &root, std::string *why)
{
    std::vector<std::string> open;
    bool had_root = false;
    size_t i = 0;
    // Moves the caller's index past the name; an empty result means no name character stood there.
    auto name_at = [&](size_t &at) {
        size_t start = at;
        while (at < doc.size() && (std::isalnum(static_cast<unsigned char>(doc[at])) || doc[at] == '-' ||
                                   doc[at] == ':' || doc[at] == '_'))
            at++;
        return doc.substr(start, at - start);
    };
    auto entity_ok = [&](size_t at) {
        // Only the five named entities pass, so a numeric one such as &#38; counts as a bare &.
        for (const char *e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            if (doc.compare(at, std::strlen(e), e) == 0)
                return true;
        return false;
    };
    if (doc.compare(0, 5, "<?xml") == 0)
        i = doc.find("?>") + 2;
    while (i < doc.size()) {
        char c = doc[i];
        if (c == '&' && !entity_ok(i))
            return fail(why, "bare & at " + std::to_string(i));
        if (c != '<') {
            if (open.empty() && !std::isspace(static_cast<unsigned char>(c)))
                return fail(why, "text outside the root at " + std::to_string(i));
            i++;
            continue;
        }
        i++;
        if (i < doc.size() && doc[i] == '/') {
            i++;
            std::string name = name_at(i);
            if (open.empty() || open.back() != name || i >= doc.size() || doc[i] != '>')
                return fail(why, "misplaced </" + name + ">");
            open.pop_back();
            i++;
            continue;
        }
        std::string name = name_at(i);
        if (name.empty())
            return fail(why, "bad tag at " + std::to_string(i));
        // An empty stack means this tag is a root; had_root makes <a/><a/> fail at the second one.
        if (open.empty()) {
            if (had_root || name != root)
                return fail(why, "root is " + name);
            had_root = true;
        }
        for (;;) {
            while (i < doc.size() && std::isspace(static_cast<unsigned char>(doc[i])))
                i++;
            if (i >= doc.size())
                return fail(why, "unclosed <" + name);
            if (doc[i] == '>') {
                open.push_back(name);
                i++;
                break;
            }
            // A self-closed element has no closing tag to come, so it is never pushed.
            if (doc.compare(i, 2, "/>") == 0) {
                i += 2;
                break;
            }
            std::string attribute = name_at(i);
            if (attribute.empty() || i + 1 >= doc.size() || doc[i] != '=' || doc[i + 1] != '"')
                return fail(why, "bad attribute in <" + name);
            size_t end = doc.find('"', i + 2);
            // With no later '<', find gives npos, the largest size_t, so the comparison is false.
            // In <a b="x">, i is 4, the value starts at 6 and end is 7.
            if (end == std::string::npos || doc.find('<', i + 2) < end)
                return fail(why, "unquoted attribute " + attribute);
            for (size_t k = i + 2; k < end; k++)
                if (doc[k] == '&' && !entity_ok(k))
                    return fail(why, "bare & in " + attribute);
            i = end + 1;
        }
    }
    // An empty text leaves the stack empty too, so had_root is what refuses it.
    if (!open.empty() || !had_root)
        return fail(why, "unclosed elements");
    return true;
}
