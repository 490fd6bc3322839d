/*
 * Builds the form-encoded body of a query request and reads typed values out of the XML reply. A
 * body is written in order: WriteAction, then the WriteValue and WriteEnumName calls, then
 * WriteVersion. The earlier pieces end in "&" and WriteVersion does not, so it has to come last,
 * as in "Action=Op&Flag=true&Version=V". For a reply, FindResultNode locates the element that
 * holds the result, and the ReadValue overloads convert the text of its nodes.
 */
#include "CloudClient/core/query/QueryProtocol.h"

#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"

#include <sstream>

namespace Kiv
{
    const char FORM_CONTENT_TYPE[] = "application/x-www-form-urlencoded";

    namespace Query
    {
        using Utils::StringUtils;

        Http::HeaderValueCollection BuildHeaders(const Http::HeaderValueCollection& in_specific,
                                                 const char* in_apiVersion)
        {
            // Works on a copy, so the caller's collection keeps its contents.
            Http::HeaderValueCollection headers = in_specific;
            headers.emplace(Http::CONTENT_TYPE_HEADER, FORM_CONTENT_TYPE);
            headers.emplace(Http::API_VERSION_HEADER, in_apiVersion);
            return headers;
        }

        void WriteAction(std::ostream& io_out, const char* in_operation)
        {
            io_out << "Action=" << in_operation << "&";
        }

        void WriteVersion(std::ostream& io_out, const char* in_apiVersion)
        {
            io_out << "Version=" << in_apiVersion;
        }

        void WriteValue(std::ostream& io_out, const std::string& in_key, const std::string& in_value)
        {
            // Only the value is encoded. The key is written as it stands, so it must already
            // consist of characters that are plain in a form body; this holds for the other
            // overloads too.
            io_out << in_key << "=" << StringUtils::URLEncode(in_value) << "&";
        }

        void WriteValue(std::ostream& io_out, const std::string& in_key, std::int32_t in_value)
        {
            // std::to_string gives bare digits with an optional minus, which need no encoding.
            // Streaming the number directly would let the locale of io_out insert digit grouping.
            io_out << in_key << "=" << std::to_string(in_value) << "&";
        }

        void WriteValue(std::ostream& io_out, const std::string& in_key, std::int64_t in_value)
        {
            io_out << in_key << "=" << std::to_string(in_value) << "&";
        }

        void WriteValue(std::ostream& io_out, const std::string& in_key, double in_value)
        {
            std::ostringstream text;
            // The classic locale fixes "." as the decimal point, whatever the global locale is.
            text.imbue(std::locale::classic());
            text << in_value;
            // Encoding matters for large numbers: 1e20 is printed as "1e+20", and a bare "+" in a
            // form body is read as a space.
            io_out << in_key << "=" << StringUtils::URLEncode(text.str()) << "&";
        }

        // Pass text as std::string: among the overloads here a plain char pointer would convert to
        // bool and be written as "true".
        void WriteValue(std::ostream& io_out, const std::string& in_key, bool in_value)
        {
            io_out << in_key << "=" << (in_value ? "true" : "false") << "&";
        }

        void WriteValue(std::ostream& io_out, const std::string& in_key, const Utils::DateTime& in_value)
        {
            // The ISO 8601 time contains colons, so it is encoded like ordinary text.
            io_out << in_key << "=" << StringUtils::URLEncode(in_value.ToGmtString(Utils::DateFormat::ISO_8601)) << "&";
        }

        void WriteEnumName(std::ostream& io_out, const std::string& in_key, const std::string& in_wireName)
        {
            // Known wire names are letters, "_" and "-", which the encoding keeps; a name the
            // overflow container kept came from a reply and must not add members to the query.
            io_out << in_key << "=" << StringUtils::URLEncode(in_wireName) << "&";
        }

        // The index is written as given, so the caller decides where counting starts. "Tags" with
        // index 1 gives "Tags.member.1".
        std::string ListItemKey(const std::string& in_key, std::size_t in_index)
        {
            return in_key + ".member." + std::to_string(in_index);
        }

        // Adds no dot before the index, so the prefix has to bring its own: "Tags.member.", 2, an
        // empty suffix and "Key" give "Tags.member.2.Key".
        std::string RecordMemberKey(const std::string& in_prefix, std::size_t in_index, const std::string& in_suffix,
                                    const char* in_member)
        {
            return in_prefix + std::to_string(in_index) + in_suffix + "." + in_member;
        }

        // The ReadValue overloads all go through here, so blanks and line breaks around a value in
        // the XML reach neither strings nor the number, bool and date conversions.
        std::string ReadText(const Utils::Xml::XmlNode& in_node)
        {
            return StringUtils::Trim(in_node.GetText());
        }

        void ReadValue(const Utils::Xml::XmlNode& in_node, std::string& out_value)
        {
            out_value = ReadText(in_node);
        }

        void ReadValue(const Utils::Xml::XmlNode& in_node, std::int32_t& out_value)
        {
            out_value = StringUtils::ConvertToInt32(ReadText(in_node).c_str());
        }

        void ReadValue(const Utils::Xml::XmlNode& in_node, std::int64_t& out_value)
        {
            out_value = StringUtils::ConvertToInt64(ReadText(in_node).c_str());
        }

        void ReadValue(const Utils::Xml::XmlNode& in_node, double& out_value)
        {
            out_value = StringUtils::ConvertToDouble(ReadText(in_node).c_str());
        }

        void ReadValue(const Utils::Xml::XmlNode& in_node, bool& out_value)
        {
            out_value = StringUtils::ConvertToBool(ReadText(in_node).c_str());
        }

        void ReadValue(const Utils::Xml::XmlNode& in_node, Utils::DateTime& out_value)
        {
            out_value = Utils::DateTime(ReadText(in_node), Utils::DateFormat::ISO_8601);
        }

        Utils::Xml::XmlNode FindResultNode(const Utils::Xml::XmlDocument& in_document, const char* in_resultElement)
        {
            Utils::Xml::XmlNode root = in_document.GetRootElement();
            // The result element may be the root itself or a direct child of it; deeper levels are
            // not searched. A null root is returned as it is, so callers must test the node with
            // IsNull.
            if (root.IsNull() || root.GetName() == in_resultElement)
            {
                return root;
            }
            return root.FirstChild(in_resultElement);
        }

        Utils::Xml::XmlNode FindResponseMetadata(const Utils::Xml::XmlDocument& in_document)
        {
            Utils::Xml::XmlNode root = in_document.GetRootElement();
            // Looked up under the root, beside the result element and not inside it, so pass the
            // document and not the node from FindResultNode.
            return root.IsNull() ? root : root.FirstChild("ResponseMetadata");
        }

        void LogRequestId(const char* in_resultClass, const std::string& in_requestId)
        {
            // The result class name serves as the log tag, which shows what kind of reply the id
            // belongs to.
            KIV_LOG_STREAM(Utils::Logging::LogLevel::Debug, in_resultClass, "x-vqrn-request-id: " << in_requestId);
        }
    }
}
