// A few lines of WordprocessingML parsed into a tree, for tests that need no package.
#pragma once

#include "docx_io/element.h"
#include "opc/xml.h"
#include "support/support.h"

#include <string>

namespace qv::test {

struct Fragment {
  pugi::xml_document doc;
  pugi::xml_node body;
  explicit Fragment(const std::string& body_xml) {
    xml::parse(doc, std::string("<w:document ") + kWordNs + "><w:body>" + body_xml + "</w:body></w:document>");
    body = doc.document_element().child("w:body");
  }
  // The first element named `qname` in document order.
  pugi::xml_node first(const char* qname) const {
    auto all = docx_io::iter(body, qname);
    return all.empty() ? pugi::xml_node() : all.front();
  }
};

}  // namespace qv::test
