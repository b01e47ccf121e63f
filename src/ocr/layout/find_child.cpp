#include "src/ocr/layout/find_child.h"

#include <string>

#include "src/util/paths.h"

namespace pixdoc::ocr {

namespace {

std::string Normalized(std::string_view name) { return LowerAscii(TrimBlanks(name)); }

}  // namespace

pugi::xml_node FindChildByName(pugi::xml_node start, std::string_view name) {
  if (!start) return {};
  const std::string wanted = Normalized(name);
  // Pre-order walk by sibling and parent links: from a node go to its first
  // child, else to its next sibling, else up until an ancestor below
  // `start` has a next sibling.
  pugi::xml_node node = start.first_child();
  while (node) {
    if (node.type() == pugi::node_element && Normalized(node.name()) == wanted) return node;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != start && !node.next_sibling()) node = node.parent();
    if (node == start) break;
    node = node.next_sibling();
  }
  return {};
}

}  // namespace pixdoc::ocr
