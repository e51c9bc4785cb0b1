#pragma once
// The feature fields of a MeCab node (IPADIC's nine: part of speech and its three refinements,
// conjugation type and form, base form, reading, pronunciation), "*" read as empty; a node with
// fewer fields is padded to nine.
#include <mecab.h>

#include <algorithm>
#include <string>
#include <vector>

namespace MecabFields {

inline std::vector<std::string> of(const mecab_node_t* node) {
    std::vector<std::string> fields;
    std::string field;
    for (const char* c = node->feature ? node->feature : "";; ++c) {
        if (*c == ',' || *c == '\0') {
            fields.push_back(field == "*" ? std::string() : field);
            field.clear();
            if (*c == '\0') break;
        } else {
            field += *c;
        }
    }
    fields.resize(std::max<std::size_t>(fields.size(), 9));
    return fields;
}

} // namespace MecabFields
