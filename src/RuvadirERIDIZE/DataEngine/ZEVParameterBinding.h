#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERBINDING_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERBINDING_H

#include "Core/ZEVSettings.h"
#include "DataEngine/ZEVParameterValue.h"
#include "ProtocolClient/PQClient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        class ZEVClient;
        class ZEVResultSet;

        /// Parameter values as the protocol client sends them: text values (format 0), server
        /// type numbers, and positions that stay valid until the next conversion.
        class ZEVBoundParameters
        {
        public:
            /// Clears the lists and sizes them for in_total parameters (text values, OID 0).
            void Reset(std::size_t in_total);

            /// The set's values, converted as Convert does, are the whole list: the lists are sized
            /// to the set, and the storage keeps its room from the last set for the next one.
            void Assign(ZEVParameterSet const& in_set);

            /// Converts the set's values into positions in_start, in_start + 1 ... A character
            /// value with a zero byte raises 22021 (a text parameter ends at its first zero byte).
            void Convert(ZEVParameterSet const& in_set, std::size_t in_start);

            /// Names the untyped values (text, NULL) at in_positions (from 0) as text (25): the
            /// parameters the server could not type when they went untyped (42P18: `? IS NULL`,
            /// `format('%s', ?)`). A value of its own type keeps it, as it would run fresh (an
            /// integer stays one in `json_build_object('v', ?)`). Positions past the count are
            /// left alone.
            void NameAsText(std::vector<std::size_t> const& in_positions);

            /// Takes in_lists' room for its own (their contents are written again by the next
            /// Assign); hands its own over to them when they are a text's few (an array's are let
            /// go), large values let go.
            void TakeLists(ZEVBoundLists& io_lists);
            void KeepLists(ZEVBoundLists& out_lists);

            /// Declared types of a procedure call, by position (empty: none).
            void SetDeclaredTypes(std::vector<uint32_t> const& in_declared) { m_declared = in_declared; }

            int Count() const { return static_cast<int>(m_values.size()); }
            char const* const* Values() const { return m_values.empty() ? nullptr : m_values.data(); }
            int const* Formats() const { return m_formats.empty() ? nullptr : m_formats.data(); }
            Oid const* Types() const { return m_types.empty() ? nullptr : m_types.data(); }
            std::vector<Oid> const& TypeList() const { return m_types; }

            /// The text of one value as sent ("<null>" never appears: a null pointer is NULL).
            char const* ValueAt(std::size_t in_position) const { return m_values[in_position]; }

            /// Whether a statement parsed with in_parsed types whose parameters are of in_types (0:
            /// not known) takes every value as a Parse with the values' own types would: of the
            /// type it was parsed with (0, text, included), or of one it widens
            /// (ZEVTakesWithoutLoss); a NULL only where it was parsed as one (0, or named text).
            bool FitIn(std::vector<Oid> const& in_parsed, std::vector<Oid> const& in_types) const;

            /// Sends untyped (0) each value at in_start + k whose type PostgreSQL assigns to no
            /// in_context[k] (ZEVAssignsWithoutCast), so that type reads its text as a literal.
            void LeaveToContext(std::vector<Oid> const& in_context, std::size_t in_start);

            /// The server type number of a value of the SQL type.
            Oid TypeOf(int16_t in_sqlType, bool in_isNull, std::size_t in_position) const;

            /// Binary data as bytea escape text: \ooo for every byte that is not printable ASCII,
            /// a quote or a backslash (two backslashes with in_doubled).
            static std::string OctalEscape(std::string const& in_data, bool in_doubled);
            /// The length of OctalEscape(in_data, false), without making it.
            static std::size_t OctalEscapedLength(std::string const& in_data);

        private:
            void Text(ZEVParameterValue const& in_value, std::size_t in_position, bool& out_isNull,
                      std::string& out_text) const;

            std::vector<std::string> m_storage;
            std::vector<char const*> m_values;
            std::vector<int> m_formats;
            std::vector<Oid> m_types;
            /// Positions of text values sent untyped.
            std::vector<uint32_t> m_declared;
        };

        /// Sends through the session with the values bound (Bind messages, never pasted into
        /// the text), under the session's execution lock of in_number.
        namespace ZEVParameterSender
        {
            /// Sends the text with the bound values; the first result, or an error raised.
            ZEVResultSet* RunWithValues(ZEVClient& in_client, std::string const& in_sql,
                                        ZEVBoundParameters const& in_params, int32_t in_number, bool in_singleRowMode);

            /// Prepares the text under the name (ZEVClient::ParseStatement); a refused send raises
            /// "ZEVPrepareError".
            void Parse(ZEVClient& in_client, std::string const& in_sql, std::string const& in_name,
                       int in_parameterCount, Oid const* in_types, int32_t in_number);

            /// Sends the Parse of the text under the name with in_types (null: the server infers each),
            /// with the descriptions in_describe asks (PQ_DESCRIBE_*), and the Bind and Execute of the
            /// bound values, in one flight (ZEVClient::SendParsedPrepared).
            void SendParsedWithValues(ZEVClient& in_client, std::string const& in_sql, std::string const& in_name,
                                      Oid const* in_types, int in_describe, ZEVBoundParameters const& in_params,
                                      int32_t in_number);

            /// Executes the prepared statement with the bound values; the first result (io_spare, when
            /// given, serves as it if it can: ZEVResultSet::CreateZEVResultSet).
            ZEVResultSet* RunPreparedWithValues(ZEVClient& in_client, std::string const& in_name,
                                                ZEVBoundParameters const& in_params, int32_t in_number,
                                                std::unique_ptr<ZEVResultSet>* io_spare = nullptr);
        }

        /// How the ODBC layer describes a parameter of a server type: the SQL type and, where
        /// the type has one, its length, precision and scale (-1: not set).
        struct ZEVParameterDescription
        {
            int16_t m_sqlType;
            int64_t m_length;
            int16_t m_precision;
            int16_t m_scale;
        };

        /// The description of a parameter of the server type under the connection's type
        /// settings; an unknown type raises "ZEVUnknownType" with the type number.
        ZEVParameterDescription ZEVDescribeParameterType(Oid in_type, ZEVSettings const& in_settings);

        /// Refuses parameter in_number (from 1), bound with an SQL type the server's parameters
        /// do not take (TINYINT, the interval types): HYC00 "ZEVParameterTypeNotSupported" with
        /// the number and the ODBC name of the type, before anything is sent.
        [[noreturn]] void ZEVRefuseParameterType(int16_t in_sqlType, std::size_t in_number);

        /// Whether ZEVDescribeParameterType knows the server type. Another type (a domain, an
        /// enum, a type of the user's) is described by the type the executor resolves it to.
        bool ZEVIsListedParameterType(Oid in_type);

        /// Whether a parameter of server type in_parameter takes every value sent as in_value as the
        /// value's own type would, every operator keeping its meaning: the same type, or one the
        /// table of widenings lets it take (an integer into a wider integer, text sent untyped, 0,
        /// into a text type). A type 0 parameter (not known) takes nothing.
        bool ZEVTakesWithoutLoss(Oid in_parameter, Oid in_value);

        /// Whether PostgreSQL assigns a value sent as in_value to a context of type in_context by a
        /// cast of its own (or needs none: untyped text, a context not known, a text type, a type
        /// of the user's, bytes, whose escape text is no literal of them). False for a float into
        /// money or a boolean into an integer.
        bool ZEVAssignsWithoutCast(Oid in_value, Oid in_context);

        /// "name" with every double quote doubled: a name that is always one identifier.
        std::string ZEVQuoteIdentifier(std::string const& in_name);
    }
}

#endif
