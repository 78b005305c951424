// The places of a parsed tree's elements, for tests that compare them.
#pragma once

#include <string>
#include <vector>

#include "repository/DT_Document.h"

// "line:column" of every element in document order.
inline std::vector<std::string> Positions(const Document& doc) {
  std::vector<std::string> out;
  std::vector<const Node*> todo;
  if (doc.GetRoot()) todo.push_back(doc.GetRoot());
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    out.push_back(std::to_string(n->Line()) + ":" + std::to_string(n->Column()));
    std::vector<const Node*> children;
    for (const Node* c = n->FirstChild(); c; c = c->NextSibling()) children.push_back(c);
    todo.insert(todo.end(), children.rbegin(), children.rend());
  }
  return out;
}
