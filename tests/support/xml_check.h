// A small well-formedness check of the XML documents the tools write (the
// SVG pictures): enough to catch a tag left open or a bare '&'.
#ifndef TRACKWELD_TESTS_XML_CHECK_H
#define TRACKWELD_TESTS_XML_CHECK_H

#include <string>

// True when the tags of doc nest and close, attribute values are quoted and
// every '&' starts an entity, with one root element named root; otherwise
// false with the first fault in why.
bool well_formed_xml(const std::string &doc, const std::string &root, std::string *why);

#endif
