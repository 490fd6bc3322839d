/*
 * Returns stored setting values that need no decryption and refuses all others. DecryptProperty
 * undoes the base64 layer and leaves the choice between returning and throwing to DecryptBytes, so
 * the refusal is raised in one place.
 */
#include "Core/ZEVPropertyUtils.h"

#include "DriverSupport/DSEncryptionUtils.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"

#include "Product/ZEVProductUtils.h"

#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        namespace
        {

            char const* MethodName(EncryptionMethod in_method)
            {
                switch (in_method)
                {
                case ENCRYPTION_DPAPI_USER:
                    return "DPAPI_USER";
                case ENCRYPTION_DPAPI_SYSTEM:
                    return "DPAPI_SYSTEM";
                // Covers a number outside the enum, since the parameter's int32_t base can hold
                // one.
                default:
                    return "UNKNOWN";
                }
            }
        }

        std::string ZEVPropertyUtils::DecryptProperty(std::string const& in_value, EncryptionMethod in_method)
        {
            if (ENCRYPTION_NONE == in_method)
            {
                return in_value;
            }
            // Four base64 characters hold three bytes, and rounding up leaves room for a last
            // group without its padding: 10 characters give 13 / 4 * 3 = 9 bytes.
            std::vector<unsigned char> bytes((in_value.size() + 3) / 4 * 3);
            size_t const decoded =
                DriverSupport::DSEncryptionUtils::Base64StringToBinary(in_value.data(), in_value.size(), bytes.data());
            // The decoded count sets the string's length, so zero bytes inside the data are kept
            // and the buffer's unused tail is dropped.
            return DecryptBytes(std::string(reinterpret_cast<char const*>(bytes.data()), decoded), in_method);
        }

        std::string ZEVPropertyUtils::DecryptBytes(std::string const& in_bytes, EncryptionMethod in_method)
        {
            if (ENCRYPTION_NONE == in_method)
            {
                return in_bytes;
            }
            KDTHROW(ErrorException(DIAG_GENERAL_ERROR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVUnsupportedEncryptionMethod"),
                                   std::vector<kadro_wstring>{kadro_wstring(MethodName(in_method))}));
        }
    }
}
