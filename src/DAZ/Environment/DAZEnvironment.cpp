/*
 * Keeps the environment's properties in a map from key to owned AttributeData, and passes requests
 * for messages and logging on to the parent driver. The constructor fills the map with defaults
 * through SetProperty, the same path that later callers use. GetProperty and SetProperty both hold
 * m_propertyLock while they work on the map.
 */
#include "DAZ/DAZEnvironment.h"

#include "DAZ/DAZException.h"
#include "DAZ/IDriver.h"
#include "Support/AutoPtr.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// The value read as the signed 32-bit integer the ODBC layer stores, whatever integer
            /// kind it came as; other kinds throw.
            int64_t IntegerValue(AttributeData const& in_value)
            {
                switch (in_value.GetType())
                {
                case ATTR_UINT32:
                    return in_value.GetUInt32Value();
                case ATTR_UINT_NATIVE:
                    return static_cast<int64_t>(in_value.GetUIntNativeValue());
                case ATTR_INT_NATIVE:
                    return in_value.GetIntNativeValue();
                default:
                    return in_value.GetInt32Value();
                }
            }
        }

        // The driver pointer is stored unchecked and dereferenced by GetMessageSource and GetLog,
        // so it must be valid for as long as those can be called.
        DAZEnvironment::DAZEnvironment(IDriver* in_parentDriver) :
            m_warningListener(nullptr), m_parentDriver(in_parentDriver)
        {
            SetDefaultPropertyValues();
        }

        DAZEnvironment::~DAZEnvironment()
        {
            m_properties.DeleteClear();
        }

        SharedPtr<IMessageSource> DAZEnvironment::GetMessageSource()
        {
            return m_parentDriver->GetMessageSource();
        }

        IWarningListener* DAZEnvironment::GetWarningListener()
        {
            return m_warningListener;
        }

        void DAZEnvironment::RegisterWarningListener(IWarningListener* in_listener)
        {
            // One listener is kept at a time: a new one replaces the last, and null clears it.
            m_warningListener = in_listener;
        }

        // Ignores the credentials and throws, so this implementation never yields a connection.
        IConnection* DAZEnvironment::CreateConnection(ICredentials*)
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        ILogger* DAZEnvironment::GetLog()
        {
            return m_parentDriver->GetDriverLog();
        }

        IDriver* DAZEnvironment::GetParentDriver()
        {
            return m_parentDriver;
        }

        // The returned pointer still belongs to the map, so the caller must not delete it. An
        // absent key throws, with its number as the message parameter, instead of returning null.
        AttributeData* DAZEnvironment::GetProperty(DAZEnvPropertyKey in_key)
        {
            CriticalSectionGuard guard(m_propertyLock);
            AutoValueMap<DAZEnvPropertyKey, AttributeData>::iterator found = m_properties.find(in_key);
            if (m_properties.end() == found)
            {
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("DAZEnvPropNotFound"),
                                     std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_key)}));
            }
            return found->second;
        }

        void DAZEnvironment::SetProperty(DAZEnvPropertyKey in_key, AttributeData* in_value)
        {
            // The environment owns the value from here on, also when this throws.
            AutoPtr<AttributeData> value(in_value);
            // Declared after value, so on an early exit the lock is released first and the
            // rejected value is deleted outside it.
            CriticalSectionGuard guard(m_propertyLock);
            // This property is fixed after its first store. The constructor's default finds a
            // count of 0 and goes into the map; from then on a zero value throws, and a nonzero
            // one is accepted but dropped.
            if ((DAZ_ENV_OUTPUT_NTS == in_key) && (0 != m_properties.count(in_key)))
            {
                if (0 == IntegerValue(*value))
                {
                    KDTHROW(ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, DAZ_ERROR,
                                           kadro_wstring("EnvAttrOutputNtsNotSupported"), -1, -1));
                }
                return;
            }
            // Detach gives up the AutoPtr's hold, as otherwise its destructor would delete the
            // value that the map has just taken.
            m_properties.TakeOwnership(in_key, value.Detach());
        }

        // The integer kinds differ from property to property, so code that reads a default must
        // use the accessor for the kind stored here.
        void DAZEnvironment::SetDefaultPropertyValues()
        {
            SetProperty(DAZ_ENV_OUTPUT_NTS, AttributeData::MakeNewUInt32AttributeData(1));
            SetProperty(DAZ_ENV_MAX_DRIVER_CONNECTIONS, AttributeData::MakeNewUInt16AttributeData(0));
            SetProperty(DAZ_ENV_ODBC_VERSION, AttributeData::MakeNewInt32AttributeData(3));
            SetProperty(DAZ_ENV_APPLICATION_KEY, AttributeData::MakeNewWStringAttributeData(kadro_wstring("")));
            SetProperty(DAZ_ENV_PRIVATE_DRIVER_LOCATION, AttributeData::MakeNewWStringAttributeData(kadro_wstring("")));
        }
    }
}
