// Fields in HTML, read with the gumbo parser.
#include <gumbo.h>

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

void Walk(const GumboNode* node, std::string& out) {
  auto breakLine = [&] {
    if (!out.empty() && out.back() != '\n') out += '\n';
  };
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      for (const char* p = node->v.text.text; *p; ++p) {
        if (*p == '\n')
          out += ' ';
        else if (*p != '\r')
          out += *p;
      }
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
      const GumboVector& children =
          node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
      bool block = IsBlock(tag);
      if (block) breakLine();
      for (unsigned k = 0; k < children.length; ++k)
        Walk(static_cast<const GumboNode*>(children.data[k]), out);
      if (block) breakLine();
      return;
    }
    default:
      return;
  }
}

}  // namespace

std::string HtmlToText(std::string_view html) {
  std::string source(html);
  ReplaceAll(source, kNoBreakSpace, kStandIn);
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_BODY;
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
