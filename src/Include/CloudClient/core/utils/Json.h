#ifndef KIV_CLOUDCLIENT_CORE_UTILS_JSON_H
#define KIV_CLOUDCLIENT_CORE_UTILS_JSON_H

// A small surface over cJSON: an owning value and non-owning views into it.

#include <cstdint>
#include <string>

struct cJSON;

namespace Kiv
{
    namespace Utils
    {
        namespace Json
        {
            class JsonView;

            class JsonValue
            {
            public:
                JsonValue() = default;
                /// Parses in_text; nothing but white space may follow the value.
                explicit JsonValue(const std::string& in_text);
                JsonValue(const JsonValue&) = delete;
                JsonValue& operator=(const JsonValue&) = delete;
                JsonValue(JsonValue&& in_other) noexcept;
                JsonValue& operator=(JsonValue&& in_other) noexcept;
                ~JsonValue();

                bool WasParseSuccessful() const { return m_wasParseSuccessful; }
                const std::string& GetErrorMessage() const { return m_errorMessage; }

                /// Sets the string member in_key (replacing one of the same
                /// name), making the value an object first when it is empty.
                JsonValue& WithString(const std::string& in_key, const std::string& in_value);
                /// The same for a number member.
                JsonValue& WithInt64(const std::string& in_key, std::int64_t in_value);

            private:
                void SetItem(const std::string& in_key, cJSON* in_item);

            public:
            private:
                friend class JsonView;
                cJSON* m_value = nullptr;
                bool m_wasParseSuccessful = true;
                std::string m_errorMessage;
            };

            /// A handle of one item of some JsonValue's tree; valid while it lives.
            class JsonView
            {
            public:
                JsonView() = default;
                JsonView(const JsonValue& in_value) : m_value(in_value.m_value) {}

                std::string GetString(const std::string& in_key) const;
                JsonView GetObject(const std::string& in_key) const;
                bool IsString() const;
                bool ValueExists(const std::string& in_key) const;
                std::string WriteReadable(bool in_treatAsObject = true) const;
                /// No blank and no line break between the parts.
                std::string WriteCompact(bool in_treatAsObject = true) const;
                /// A number member, or 0.
                std::int64_t GetInt64(const std::string& in_key) const;

            private:
                explicit JsonView(cJSON* in_item) : m_value(in_item) {}
                cJSON* m_value = nullptr;
            };
        }
    }
}

#endif
