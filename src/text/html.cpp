// Fields in HTML, read with the gumbo parser.
#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "text/engine_parts.hpp"

namespace kestrane::text {

namespace {

// A literal no-break space is kept apart from &nbsp; while the parser runs.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kStandIn = "\xEF\xA2\xA0";  // U+F8A0, private use

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

bool IsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_PRE:
      return true;
    default:
      return false;
  }
}

// A field longer than this, or nested deeper, is no verse anyone typed:
// its tags are dropped without the parser, whose time and memory grow with
// the depth of what is open.
constexpr std::size_t kLongestField = 256 << 10;
constexpr int kDeepestNesting = 256;

// Elements that never hold others, or that the next of their kind closes
// (so never nest deeper when left open).
bool IsVoid(std::string_view name) {
  for (std::string_view v : {"br",   "img",  "hr",    "wbr",   "meta",   "input", "link", "col",
                             "area", "base", "embed", "param", "source", "track", "p",    "li",
                             "td",   "th",   "tr",    "dt",    "dd",     "option"})
    if (name.size() == v.size() && std::equal(name.begin(), name.end(), v.begin(),
                                              [](char a, char b) { return (a | 0x20) == b; }))
      return true;
  return false;
}

// How deep the field's elements nest at most, counted from its tags as
// written (a closing tag closes one), stopping once past `most`.
int Nesting(std::string_view html, int most) {
  int depth = 0, deepest = 0;
  for (std::size_t at = html.find('<'); at != std::string_view::npos && deepest <= most;
       at = html.find('<', at + 1)) {
    if (at + 1 >= html.size()) break;
    if (html[at + 1] == '/') {
      depth = std::max(0, depth - 1);
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(html[at + 1]))) continue;
    std::size_t nameEnd = html.find_first_of(" \t\r\n/>", at + 1);
    std::string_view name = html.substr(
        at + 1, nameEnd == std::string_view::npos ? std::string_view::npos : nameEnd - at - 1);
    std::size_t close = html.find('>', at);
    bool selfClosed = close != std::string_view::npos && close > 0 && html[close - 1] == '/';
    if (IsVoid(name) || selfClosed) continue;
    deepest = std::max(deepest, ++depth);
  }
  return deepest;
}

// The text between the tags, for a field the parser is not given.
std::string WithoutTags(std::string_view html) {
  std::string out;
  bool inTag = false;
  for (char c : html) {
    if (c == '<')
      inTag = true;
    else if (c == '>' && inTag)
      inTag = false;
    else if (!inTag)
      out += c == '\n' ? ' ' : c;
  }
  return out;
}

void AddText(const char* text, std::string& out) {
  // The line end in the source after a block or a break is no blank of the
  // text: the next line starts at its first letter.
  bool lineStart = !out.empty() && out.back() == '\n';
  for (const char* p = text; *p; ++p) {
    if (lineStart && (*p == '\n' || *p == '\r' || *p == ' ' || *p == '\t')) continue;
    lineStart = false;
    if (*p == '\n')
      out += ' ';
    else if (*p != '\r')
      out += *p;
  }
}

// The tree's text, walked with a stack of its own: no depth of nesting can
// take the program's.
void Walk(const GumboNode* root, std::string& out) {
  auto breakLine = [&] {
    if (!out.empty() && out.back() != '\n') out += '\n';
  };
  struct Step {
    const GumboNode* node;
    unsigned next;  // the child to walk next
    bool block;
  };
  std::vector<Step> stack;
  auto enter = [&](const GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        AddText(node->v.text.text, out);
        return;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
      case GUMBO_NODE_DOCUMENT: {
        GumboTag tag = node->type == GUMBO_NODE_DOCUMENT ? GUMBO_TAG_UNKNOWN : node->v.element.tag;
        if (tag == GUMBO_TAG_BR) {
          out += '\n';
          return;
        }
        if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) return;
        bool block = IsBlock(tag);
        if (block) breakLine();
        stack.push_back({node, 0, block});
        return;
      }
      default:
        return;
    }
  };
  enter(root);
  while (!stack.empty()) {
    Step& top = stack.back();
    const GumboVector& children = top.node->type == GUMBO_NODE_DOCUMENT
                                      ? top.node->v.document.children
                                      : top.node->v.element.children;
    if (top.next < children.length) {
      enter(static_cast<const GumboNode*>(children.data[top.next++]));
      continue;
    }
    if (top.block) breakLine();
    stack.pop_back();
  }
}

}  // namespace

std::string HtmlToText(std::string_view html) {
  if (html.size() > kLongestField || Nesting(html, kDeepestNesting) > kDeepestNesting)
    return WithoutTags(html);
  std::string source(html);
  ReplaceAll(source, kNoBreakSpace, kStandIn);
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_BODY;
  // The parser's list of errors copies what is open into each: off.
  options.max_errors = 0;
  GumboOutput* parsed = gumbo_parse_with_options(&options, source.data(), source.size());
  std::string out;
  if (parsed) {
    Walk(parsed->root, out);
    gumbo_destroy_output(&options, parsed);
  }
  ReplaceAll(out, kNoBreakSpace, " ");
  ReplaceAll(out, kStandIn, kNoBreakSpace);
  return out;
}

}  // namespace kestrane::text
