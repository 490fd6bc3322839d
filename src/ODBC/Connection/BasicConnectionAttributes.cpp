// The attribute store a connection uses until the full connection attribute table is installed
// through Connection::s_attributesFactory: it keeps what the application sets, at the kind the
// attribute has in ODBC, and reads it back.

#include "Attributes/EnvironmentAttributes.h"
#include "CInterface/ODBCExports.h"
#include "Connection/Connection.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::CriticalSectionGuard;
        using Support::kadro_wstring;

        namespace
        {
            // Holds no defaults: an attribute has a value only after it has been set. The three
            // public accessors take m_criticalSection, while the private helpers rely on their
            // caller for it.
            class BasicConnectionAttributes : public IConnectionAttributes
            {
            public:
                explicit BasicConnectionAttributes(Connection& in_connection) :
                    IConnectionAttributes(&in_connection.GetDiagManager())
                {
                }

                void GetAttribute(int in_attribute, void* out_value, int in_bufferLength,
                                  int* out_stringLength) override
                {
                    CriticalSectionGuard guard(m_criticalSection);
                    AttributeData const* value = Find(in_attribute);
                    // Never set, so the application gets the no-data exception and not an invented
                    // default.
                    if (nullptr == value)
                    {
                        KDRAISE(NoDataException, kadro_wstring("AttrValNotFound"));
                    }
                    // Still under the lock, because the value belongs to the store and another
                    // thread could replace it during the copy.
                    ExtractAttrData(m_warningListener, *value, in_bufferLength, out_value, out_stringLength);
                }

                // Hands out the store's own entry, or null when it was never set. The lock covers
                // only the lookup, so the caller must not keep the pointer across a later set of
                // the same attribute.
                AttributeData const* GetAttribute(int in_attribute) override
                {
                    CriticalSectionGuard guard(m_criticalSection);
                    return Find(in_attribute);
                }

                void SetAttribute(int in_attribute, void* in_value, int in_length) override
                {
                    CriticalSectionGuard guard(m_criticalSection);
                    // The kind decides how in_value is read: as a pointer to text or as an integer
                    // of a given width. The store owns the new entry.
                    m_attributes.TakeOwnership(in_attribute,
                                               MakeNewAttrData(in_value, KindOf(in_attribute), in_length));
                    // Listeners are told after the new value is in place, with the lock still
                    // held.
                    NotifyAttributeChanged(in_attribute, in_value, in_length);
                }

                void AttributeChanged(int, void*, int) override {}

            private:
                static Support::AttributeType KindOf(int in_attribute)
                {
                    switch (in_attribute)
                    {
                    case SQL_ATTR_CURRENT_CATALOG:
                    case SQL_ATTR_TRACEFILE:
                    case SQL_ATTR_TRANSLATE_LIB:
                        return Support::ATTR_WSTRING;
                    // ODBC passes these as pointer-sized values, the quiet mode being a window
                    // handle; on a 64-bit platform 32 bits would cut them short.
                    case SQL_ATTR_QUERY_TIMEOUT:
                    case SQL_ATTR_MAX_ROWS:
                    case SQL_ATTR_ASYNC_ENABLE:
                    case SQL_ATTR_QUIET_MODE:
                        return Support::ATTR_UINT_NATIVE;
                    // Any attribute not listed is taken as a 32-bit integer, so a new text
                    // attribute needs its own case above.
                    default:
                        return Support::ATTR_UINT32;
                    }
                }

                // Takes no lock itself and reports a missing attribute as null, which lets one
                // accessor throw and the other pass the null on.
                AttributeData const* Find(int in_attribute) const
                {
                    auto const found = m_attributes.find(in_attribute);
                    return (m_attributes.end() == found) ? nullptr : found->second;
                }
            };
        }

        // The object is created with new and passes to the caller. The environment attributes are
        // part of the signature but are not used here.
        IConnectionAttributes* NewBasicConnectionAttributes(Connection& in_connection, EnvironmentAttributes&)
        {
            return new BasicConnectionAttributes(in_connection);
        }
    }
}
