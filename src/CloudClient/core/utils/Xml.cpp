/*
 * Wraps tinyxml2 so that callers can walk a parsed document without null checks at each step.
 * XmlDocument owns the tree, and XmlNode is a light handle into it that must not be used after the
 * document is gone. A lookup that finds nothing returns a null handle, whose own lookups give null
 * handles or empty strings, so a chain can be tested at its end. Parse errors are not thrown but
 * stay in the document until WasParseSuccessful or GetErrorMessage asks for them.
 */
#include "CloudClient/core/utils/Xml.h"

#include <tinyxml2.h>

#include <iterator>

namespace Kiv
{
    namespace Utils
    {
        namespace Xml
        {
            std::string XmlNode::GetName() const
            {
                return m_node ? m_node->Value() : "";
            }

            // Joins the direct children in order. Text is added as its parsed value, anything else
            // as markup, so an element holding "x" and a child element yields "x" followed by that
            // child's tags and content.
            std::string XmlNode::GetText() const
            {
                if (!m_node)
                {
                    return std::string();
                }
                std::string text;
                for (const tinyxml2::XMLNode* child = m_node->FirstChild(); child; child = child->NextSibling())
                {
                    if (const tinyxml2::XMLText* content = child->ToText())
                    {
                        // Entities were replaced while parsing; re-escaping them
                        // would hand callers "a&amp;b" for a value of "a&b".
                        text += content->Value();
                        continue;
                    }
                    // Each child gets a fresh printer, because CStr returns everything a printer
                    // has gathered so far and earlier children would be repeated.
                    tinyxml2::XMLPrinter printer(nullptr, false);
                    child->Accept(&printer);
                    text += printer.CStr();
                }
                return text;
            }

            // Names are matched exactly, case included. A missing attribute and an empty one both
            // give an empty string.
            std::string XmlNode::GetAttributeValue(const std::string& in_name) const
            {
                for (const tinyxml2::XMLAttribute* attribute = m_node ? m_node->FirstAttribute() : nullptr; attribute;
                     attribute = attribute->Next())
                {
                    if (in_name == attribute->Name())
                    {
                        return attribute->Value();
                    }
                }
                return std::string();
            }

            // Looks at direct child elements only, skipping text and comments; a null name matches
            // any element.
            XmlNode XmlNode::FirstChild(const char* in_name) const
            {
                return XmlNode(m_node ? m_node->FirstChildElement(in_name) : nullptr, m_doc);
            }

            XmlNode XmlNode::NextNode(const char* in_name) const
            {
                return XmlNode(m_node ? m_node->NextSiblingElement(in_name) : nullptr, m_doc);
            }

            // Counts siblings of any kind, and whitespace between elements is kept as text, so
            // true does not promise that NextNode finds an element.
            bool XmlNode::HasNextNode() const
            {
                return m_node && m_node->NextSibling() != nullptr;
            }

            bool XmlNode::HasChildren() const
            {
                return m_node && !m_node->NoChildren();
            }

            // The first argument turns on entity replacement, which GetText relies on. Preserving
            // whitespace keeps leading and trailing spaces that belong to a value.
            XmlDocument::XmlDocument() : m_doc(new tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE)) {}

            // The source is left with a null m_doc, which is why the query methods test it before
            // use.
            XmlDocument::XmlDocument(XmlDocument&& in_other) noexcept : m_doc(std::move(in_other.m_doc)) {}

            XmlDocument& XmlDocument::operator=(XmlDocument&& in_other) noexcept
            {
                if (this != &in_other)
                {
                    // Frees the tree held so far, so nodes taken from it must not be used any
                    // more.
                    m_doc = std::move(in_other.m_doc);
                }
                return *this;
            }

            XmlDocument::~XmlDocument() = default;

            XmlDocument XmlDocument::CreateFromXmlString(const std::string& in_text)
            {
                XmlDocument document;
                // The result is not looked at here because the document records it. Empty text
                // counts as a parse error.
                document.m_doc->Parse(in_text.data(), in_text.size());
                return document;
            }

            XmlDocument XmlDocument::CreateFromXmlStream(std::istream& in_stream)
            {
                // Reads from the stream's current position to its end. The extra parentheses are
                // needed, or the line would declare a function.
                std::string text((std::istreambuf_iterator<char>(in_stream)), std::istreambuf_iterator<char>());
                return CreateFromXmlString(text);
            }

            bool XmlDocument::WasParseSuccessful() const
            {
                return m_doc && !m_doc->Error();
            }

            // Empty both for a good parse and for a moved-from document, so test success with
            // WasParseSuccessful.
            std::string XmlDocument::GetErrorMessage() const
            {
                if (!m_doc || !m_doc->Error())
                {
                    return std::string();
                }
                return tinyxml2::XMLDocument::ErrorIDToName(m_doc->ErrorID());
            }

            XmlNode XmlDocument::GetRootElement() const
            {
                // The handle is given this object's address besides the node, so take the root
                // again after moving the document.
                return XmlNode(m_doc ? m_doc->FirstChildElement() : nullptr, this);
            }

            std::string XmlDocument::ConvertToString() const
            {
                if (!m_doc)
                {
                    return std::string();
                }
                tinyxml2::XMLPrinter printer(nullptr, false);
                // Pushed before the tree is visited, since an XML declaration has to stand first
                // in the output.
                printer.PushDeclaration("xml version=\"1.0\"");
                m_doc->Accept(&printer);
                return printer.CStr();
            }
        }
    }
}
