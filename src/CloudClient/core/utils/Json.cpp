/*
 * Parses, builds and writes JSON on top of the cJSON library. JsonValue owns a cJSON tree, frees
 * it in its destructor and passes it on when moved. JsonView only reads a tree through a pointer
 * and frees nothing, so it must not be used after the owner of the tree is gone. The With methods
 * create the object on first use and put their item in through SetItem.
 */
#include "CloudClient/core/utils/Json.h"

#include <cjson/cJSON.h>

#include <cstdlib>

namespace Kiv
{
    namespace Utils
    {
        namespace Json
        {
            JsonValue::JsonValue(const std::string& in_text)
            {
                const char* end = nullptr;
                // The last argument demands that the text ends after the value, so "{} x" fails
                // while trailing white space is accepted.
                m_value = cJSON_ParseWithOpts(in_text.c_str(), &end, 1);
                if (!m_value || cJSON_IsInvalid(m_value))
                {
                    cJSON_Delete(m_value);
                    m_value = nullptr;
                    m_wasParseSuccessful = false;
                    // The message ends with all the input from the stopping point on, so it can be
                    // as long as the text itself.
                    m_errorMessage = "Failed to parse JSON at: ";
                    // cJSON says where it stopped only through its global error
                    // pointer, which another thread may change; the end pointer
                    // of this call is the reliable one.
                    m_errorMessage += end ? end : in_text.c_str();
                }
            }

            JsonValue::JsonValue(JsonValue&& in_other) noexcept :
                m_value(in_other.m_value), m_wasParseSuccessful(in_other.m_wasParseSuccessful),
                m_errorMessage(std::move(in_other.m_errorMessage))
            {
                // Without this, both destructors would delete the same tree.
                in_other.m_value = nullptr;
            }

            JsonValue& JsonValue::operator=(JsonValue&& in_other) noexcept
            {
                // Moving a value onto itself would otherwise delete the tree and then keep a
                // pointer to it.
                if (this != &in_other)
                {
                    cJSON_Delete(m_value);
                    m_value = in_other.m_value;
                    in_other.m_value = nullptr;
                    m_wasParseSuccessful = in_other.m_wasParseSuccessful;
                    m_errorMessage = std::move(in_other.m_errorMessage);
                }
                return *this;
            }

            JsonValue::~JsonValue()
            {
                cJSON_Delete(m_value);
            }

            JsonValue& JsonValue::WithString(const std::string& in_key, const std::string& in_value)
            {
                // A value without a tree, such as one whose parse failed, becomes an object on its
                // first write.
                if (!m_value)
                {
                    m_value = cJSON_CreateObject();
                }
                SetItem(in_key, cJSON_CreateString(in_value.c_str()));
                return *this;
            }

            JsonValue& JsonValue::WithInt64(const std::string& in_key, std::int64_t in_value)
            {
                if (!m_value)
                {
                    m_value = cJSON_CreateObject();
                }
                // cJSON keeps numbers as double, which is exact for integers up to 2^53:
                // 9007199254740993 is stored as 9007199254740992.
                SetItem(in_key, cJSON_CreateNumber(static_cast<double>(in_value)));
                return *this;
            }

            // Takes over in_item, so the caller must not use or free it afterwards. With no tree
            // to hold it, the item is deleted here.
            void JsonValue::SetItem(const std::string& in_key, cJSON* in_item)
            {
                if (!m_value || !in_item)
                {
                    cJSON_Delete(in_item);
                    return;
                }
                // cJSON_AddItemToObject does not look for an existing key and would add a second
                // entry, so a present key is replaced, which also frees its old item.
                if (cJSON_GetObjectItemCaseSensitive(m_value, in_key.c_str()))
                {
                    cJSON_ReplaceItemInObjectCaseSensitive(m_value, in_key.c_str(), in_item);
                }
                else
                {
                    cJSON_AddItemToObject(m_value, in_key.c_str(), in_item);
                }
            }

            std::int64_t JsonView::GetInt64(const std::string& in_key) const
            {
                cJSON* item = cJSON_GetObjectItemCaseSensitive(m_value, in_key.c_str());
                // A missing key and a value that is not a number both give 0; ValueExists can tell
                // an absent key from a stored 0. Fractions are cut: 3.9 gives 3.
                return cJSON_IsNumber(item) ? static_cast<std::int64_t>(cJSON_GetNumberValue(item)) : 0;
            }

            std::string JsonView::WriteCompact(bool in_treatAsObject) const
            {
                if (!m_value)
                {
                    // A view without a tree has nothing to print, so the caller chooses between an
                    // empty object and no text.
                    return in_treatAsObject ? "{}" : "";
                }
                char* text = cJSON_PrintUnformatted(m_value);
                std::string result = text ? text : "";
                // The buffer comes from cJSON's allocator and must go back through cJSON_free,
                // after its text has been copied into result.
                cJSON_free(text);
                return result;
            }

            std::string JsonView::GetString(const std::string& in_key) const
            {
                cJSON* item = cJSON_GetObjectItemCaseSensitive(m_value, in_key.c_str());
                // Null for a missing key or a value that is not a string; both become an empty
                // string, with no conversion of numbers.
                const char* text = cJSON_GetStringValue(item);
                return text ? text : "";
            }

            JsonView JsonView::GetObject(const std::string& in_key) const
            {
                // A missing key gives a view on null, whose getters return their defaults, so
                // nested lookups can be chained without a test at each level.
                return JsonView(cJSON_GetObjectItemCaseSensitive(m_value, in_key.c_str()));
            }

            bool JsonView::IsString() const
            {
                return cJSON_IsString(m_value);
            }

            bool JsonView::ValueExists(const std::string& in_key) const
            {
                if (!cJSON_IsObject(m_value))
                {
                    return false;
                }
                cJSON* item = cJSON_GetObjectItemCaseSensitive(m_value, in_key.c_str());
                // A key whose value is JSON null counts as absent.
                return item && !cJSON_IsNull(item);
            }

            // Follows the same steps as WriteCompact but prints with line breaks and indentation.
            std::string JsonView::WriteReadable(bool in_treatAsObject) const
            {
                if (!m_value)
                {
                    return in_treatAsObject ? "{\n}\n" : "";
                }
                char* text = cJSON_Print(m_value);
                std::string result = text ? text : "";
                cJSON_free(text);
                return result;
            }
        }
    }
}
