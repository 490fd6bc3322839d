#ifndef KIV_CLOUDCLIENT_CORE_QUERY_QUERYPROTOCOL_H
#define KIV_CLOUDCLIENT_CORE_QUERY_QUERYPROTOCOL_H

// The query protocol both cloud services speak, once for every model: form
// bodies written from the members a request has set, XML replies read into
// results and records, and the headers every request gives itself. The
// generated models call these; nothing here knows a service.

#include "CloudClient/core/VelmarWebServiceResult.h"
#include "CloudClient/core/http/HttpRequest.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/Xml.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Kiv
{
    extern const char FORM_CONTENT_TYPE[]; ///< "application/x-www-form-urlencoded"

    namespace Query
    {
        /// The request's own headers, then a form content type unless it
        /// gave one, then the API version; nothing is replaced.
        Http::HeaderValueCollection BuildHeaders(const Http::HeaderValueCollection& in_specific,
                                                 const char* in_apiVersion);

        /// "Action=<name>&" opens every body.
        void WriteAction(std::ostream& io_out, const char* in_operation);
        /// "Version=<version>" closes it, with no "&" after.
        void WriteVersion(std::ostream& io_out, const char* in_apiVersion);

        // One "key=value&" per member kind.
        void WriteValue(std::ostream& io_out, const std::string& in_key, const std::string& in_value);
        void WriteValue(std::ostream& io_out, const std::string& in_key, std::int32_t in_value);
        void WriteValue(std::ostream& io_out, const std::string& in_key, std::int64_t in_value);
        void WriteValue(std::ostream& io_out, const std::string& in_key, double in_value);
        void WriteValue(std::ostream& io_out, const std::string& in_key, bool in_value);
        void WriteValue(std::ostream& io_out, const std::string& in_key, const Utils::DateTime& in_value);
        /// An enumeration's wire name, URL-encoded (a known name is unchanged by it).
        void WriteEnumName(std::ostream& io_out, const std::string& in_key, const std::string& in_wireName);

        /// "<key>.member.<i>" for i from 1.
        std::string ListItemKey(const std::string& in_key, std::size_t in_index);
        /// The key of a list item's member: prefix, index, suffix, ".", name.
        std::string RecordMemberKey(const std::string& in_prefix, std::size_t in_index, const std::string& in_suffix,
                                    const char* in_member);

        template <typename T>
        void WriteList(std::ostream& io_out, const std::string& in_key, const std::vector<T>& in_items)
        {
            std::size_t index = 1;
            for (const T& item : in_items)
            {
                WriteValue(io_out, ListItemKey(in_key, index++), item);
            }
        }

        /// A list of records: each item writes its own members.
        template <typename R>
        void WriteRecordList(std::ostream& io_out, const std::string& in_key, const std::vector<R>& in_items)
        {
            std::size_t index = 1;
            for (const R& item : in_items)
            {
                item.OutputToStream(io_out, (in_key + ".member.").c_str(), static_cast<unsigned>(index++), "");
            }
        }

        // One reader per member kind, from an element's trimmed text.
        void ReadValue(const Utils::Xml::XmlNode& in_node, std::string& out_value);
        void ReadValue(const Utils::Xml::XmlNode& in_node, std::int32_t& out_value);
        void ReadValue(const Utils::Xml::XmlNode& in_node, std::int64_t& out_value);
        void ReadValue(const Utils::Xml::XmlNode& in_node, double& out_value);
        void ReadValue(const Utils::Xml::XmlNode& in_node, bool& out_value);
        void ReadValue(const Utils::Xml::XmlNode& in_node, Utils::DateTime& out_value);
        /// A record reads itself from its element.
        template <typename R>
        auto ReadValue(const Utils::Xml::XmlNode& in_node, R& out_value) -> decltype(out_value = in_node, void())
        {
            out_value = in_node;
        }
        /// The element's trimmed text, for enumeration mappers.
        std::string ReadText(const Utils::Xml::XmlNode& in_node);

        /// Reads the parent's first child of that name; false (and nothing
        /// changed) when there is none.
        template <typename T>
        bool ReadMember(const Utils::Xml::XmlNode& in_parent, const char* in_element, T& out_value)
        {
            Utils::Xml::XmlNode node = in_parent.FirstChild(in_element);
            if (node.IsNull())
            {
                return false;
            }
            ReadValue(node, out_value);
            return true;
        }

        /// Appends every in_item child of the container element in document
        /// order, each read by in_read; false when the container is missing.
        template <typename T, typename Reader>
        bool ReadListWith(const Utils::Xml::XmlNode& in_parent, const char* in_container, const char* in_item,
                          std::vector<T>& io_items, Reader in_read)
        {
            Utils::Xml::XmlNode container = in_parent.FirstChild(in_container);
            if (container.IsNull())
            {
                return false;
            }
            for (Utils::Xml::XmlNode item = container.FirstChild(in_item); !item.IsNull();
                 item = item.NextNode(in_item))
            {
                T value{};
                in_read(item, value);
                io_items.push_back(std::move(value));
            }
            return true;
        }

        template <typename T>
        bool ReadList(const Utils::Xml::XmlNode& in_parent, const char* in_container, const char* in_item,
                      std::vector<T>& io_items)
        {
            return ReadListWith(in_parent, in_container, in_item, io_items,
                                [](const Utils::Xml::XmlNode& in_node, T& out_value)
                                { ReadValue(in_node, out_value); });
        }

        /// The result element: the root when it bears the name, else the
        /// root's first child of that name; null otherwise.
        Utils::Xml::XmlNode FindResultNode(const Utils::Xml::XmlDocument& in_document, const char* in_resultElement);
        /// The root's "ResponseMetadata" element (null without one).
        Utils::Xml::XmlNode FindResponseMetadata(const Utils::Xml::XmlDocument& in_document);
        /// The Debug line every result logs with its request id.
        void LogRequestId(const char* in_resultClass, const std::string& in_requestId);
    }
}

#endif
