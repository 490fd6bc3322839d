#ifndef KIV_CLOUDCLIENT_CORE_UTILS_XML_H
#define KIV_CLOUDCLIENT_CORE_UTILS_XML_H

// A small surface over tinyxml2 for service replies. Nothing throws: a reply
// that does not parse is reported through a flag and a message, and navigation
// past the end yields a null node.

#include <istream>
#include <memory>
#include <string>

namespace tinyxml2
{
    class XMLDocument;
    class XMLElement;
}

namespace Kiv
{
    namespace Utils
    {
        namespace Xml
        {
            class XmlDocument;

            /// A non-owning handle of one element; valid while its document lives.
            class XmlNode
            {
            public:
                XmlNode() = default;
                XmlNode(tinyxml2::XMLElement* in_element, const XmlDocument* in_document) :
                    m_node(in_element), m_doc(in_document)
                {
                }

                bool IsNull() const { return m_node == nullptr; }
                std::string GetName() const;
                /// The element's content, not trimmed: text and CDATA as they read
                /// after parsing (entities decoded: "a&amp;b" gives "a&b"), child
                /// elements and comments as markup.
                std::string GetText() const;
                std::string GetAttributeValue(const std::string& in_name) const;
                XmlNode FirstChild(const char* in_name = nullptr) const;
                XmlNode FirstChild(const std::string& in_name) const { return FirstChild(in_name.c_str()); }
                XmlNode NextNode(const char* in_name = nullptr) const;
                XmlNode NextNode(const std::string& in_name) const { return NextNode(in_name.c_str()); }
                bool HasNextNode() const;
                bool HasChildren() const;

            private:
                tinyxml2::XMLElement* m_node = nullptr;
                const XmlDocument* m_doc = nullptr;
            };

            class XmlDocument
            {
            public:
                XmlDocument();
                XmlDocument(XmlDocument&& in_other) noexcept;
                XmlDocument& operator=(XmlDocument&& in_other) noexcept;
                XmlDocument(const XmlDocument&) = delete;
                XmlDocument& operator=(const XmlDocument&) = delete;
                ~XmlDocument();

                static XmlDocument CreateFromXmlString(const std::string& in_text);
                static XmlDocument CreateFromXmlStream(std::istream& in_stream);

                bool WasParseSuccessful() const;
                std::string GetErrorMessage() const;
                XmlNode GetRootElement() const;
                std::string ConvertToString() const;

            private:
                std::unique_ptr<tinyxml2::XMLDocument> m_doc;
            };
        }
    }
}

#endif
