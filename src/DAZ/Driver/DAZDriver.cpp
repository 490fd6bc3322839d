/*
 * Gives a driver its starting state: a table of typed properties, a log file, a message source and
 * default factories. The constructor fills the table with fixed defaults and with values read from
 * the settings, so the settings reader must be initialised before a driver is made. Later readers
 * go through GetProperty(), and SetProperty() replaces single values. The log is opened on first
 * request, under a name whose prefix is shared by all drivers of the process. Each driver locks
 * its own log pointer, while the shared prefix has a lock of its own.
 */
#include "DAZ/DAZDriver.h"

#include "DAZ/DAZException.h"
#include "DAZ/DAZFileLogger.h"
#include "DAZ/DAZMessageSource.h"
#include "DAZ/ODBCSemantics.h"
#include "DAZ/ServerSemantics.h"
#include "Support/DMCharacteristics.h"
#include "Support/DirectoryUtil.h"
#include "Support/ErrorException.h"
#include "Support/KadroSecurity.h"
#include "Support/KadroSettingReader.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/Platform.h"
#include "Support/ProductException.h"
#include "Support/SingletonWrapperT.h"
#include "Support/UtilityFactory.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // The log prefix is the process's: every driver object of the process logs under it.
            CriticalSection& LogPrefixLock()
            {
                // Function-local, so the lock exists on first use whatever order static objects
                // are built in; the language makes that first construction thread-safe.
                static CriticalSection s_lock;
                return s_lock;
            }

            // Hands out the shared string itself, not a copy, so the caller has to hold
            // LogPrefixLock() for as long as it uses the reference.
            kadro_wstring& LogPrefix()
            {
                static kadro_wstring s_prefix;
                return s_prefix;
            }

            kadro_wstring Utf8(std::string const& in_text)
            {
                // Passes the length explicitly, so the text needs no terminator. The length is
                // narrowed to int, which bounds the text at INT_MAX bytes.
                return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()),
                                     static_cast<int>(in_text.size()), ENC_UTF_8);
            }

            /// An unsigned setting of at most in_max, or false when it is empty or not a number.
            bool ReadUnsignedSetting(std::string const& in_text, uint64_t in_max, uint64_t& out_value)
            {
                if (in_text.empty())
                {
                    return false;
                }
                try
                {
                    uint64_t const value = NumberConverter::ConvertStringToUIntNative(in_text, true);
                    // Checked at full width, before a caller narrows the number. With a limit of
                    // 65535 the setting 65537 is refused here; cast to 16 bits first, it would
                    // turn into 1 and pass as a valid strategy.
                    if (value > in_max)
                    {
                        return false;
                    }
                    // Written on success only. Callers share one variable across several settings,
                    // so they must test the result before they look at the value.
                    out_value = value;
                    return true;
                }
                catch (ErrorException const&)
                {
                    // A malformed number counts as unset. Exceptions that are not an
                    // ErrorException still reach the caller.
                    return false;
                }
            }

            /// The application's ANSI encoding: the setting, or what the process found when unset.
            int16_t AppCharEncoding()
            {
                // Starting from ENC_INVALID lets a setting that is missing and one whose reading
                // throws share the fallback below.
                EncodingType encoding = ENC_INVALID;
                try
                {
                    encoding = KadroSettingReader::GetAppCharEncoding();
                }
                catch (StartupInitException const&)
                {
                    encoding = ENC_INVALID;
                }
                if (ENC_INVALID == encoding)
                {
                    // Has to run before the next line, which reads the static this call sets up.
                    kadro_wstring::InitializeAppCharEncoding();
                    encoding = kadro_wstring::s_appCharEncoding;
                }
                // Narrowed to match the 16-bit property that SharedSingletonManager::StartUp()
                // reads back and casts to EncodingType.
                return static_cast<int16_t>(encoding);
            }

            // The reported version depends on the driver manager: 03.52 under the one named
            // DDDM_NAME, 03.80 under any other or when there is none, as can happen in a server
            // process.
            kadro_wstring DriverOdbcVersion()
            {
                DMCharacteristics const* manager = DMCharacteristics::GetCurrent();
                if ((nullptr != manager) && (DDDM_NAME == manager->GetName()))
                {
                    return kadro_wstring("03.52");
                }
                return kadro_wstring("03.80");
            }
        }

        // Calls made from a constructor do not reach overrides in a derived class, so a derived
        // driver that wants other values has to set them after this constructor has run.
        DAZDriver::DAZDriver() : m_messageSource(new DAZMessageSource(true)), m_instanceID(0), m_isUnloading(false)
        {
            SetDefaultPropertyValues();
        }

        // Ends the life of everything GetProperty() and GetDriverLog() have handed out, so no
        // caller may keep those pointers beyond the driver. The log goes last.
        DAZDriver::~DAZDriver()
        {
            ClearPropertyValues();
            m_messageSource = nullptr;
            m_driverLog.Attach(nullptr);
        }

        ILogger* DAZDriver::GetDriverLog()
        {
            // Keeps two threads from opening two loggers on the same file. If opening throws, the
            // pointer stays null and the next call tries again.
            CriticalSectionGuard guard(m_logLock);
            if (m_driverLog.IsNull())
            {
                m_driverLog.Attach(new DAZFileLogger(GetDriverLogPrefix() + kadro_wstring("driver.log")));
            }
            // The driver keeps ownership; callers must not delete the log.
            return m_driverLog.Get();
        }

        ThreadEventHandler DAZDriver::GetEventHandler()
        {
            // No handler by default; StartUp() passes this null on to the thread pool.
            return nullptr;
        }

        uint64_t DAZDriver::GetInstanceID()
        {
            return m_instanceID;
        }

        SharedPtr<IMessageSource> DAZDriver::GetMessageSource()
        {
            return SharedPtr<IMessageSource>(m_messageSource.Get());
        }

        // Does not return null for a key without an entry but throws, which is why callers chain
        // straight into a value getter. The result is borrowed and is valid until the property is
        // replaced or cleared.
        AttributeData* DAZDriver::GetProperty(DAZDriverPropertyKey in_key)
        {
            AutoValueMap<DAZDriverPropertyKey, AttributeData>::iterator found = m_properties.find(in_key);
            if (m_properties.end() == found)
            {
                // The message carries the key as a number, since that is all that is known about
                // it here.
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("DAZDriverPropNotFound"),
                                     std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_key)}));
            }
            return found->second;
        }

        bool DAZDriver::IsDriverUnloading()
        {
            return m_isUnloading;
        }

        void DAZDriver::SetDriverUnloadingFlag()
        {
            // Goes one way: nothing in this class sets it back to false, so a new start-up needs a
            // new driver object.
            m_isUnloading = true;
        }

        void DAZDriver::SetInstanceID(uint64_t in_instanceID)
        {
            m_instanceID = in_instanceID;
            // The location is recorded here and not in the constructor, so GetDriverLocation() has
            // nothing useful to return until DAZDriverSingleton::SetInstance() has called this
            // method.
            m_driverLocation = DirectoryUtil::GetDirectoryPath();
        }

        AutoPtr<UtilityFactory> DAZDriver::CreateUtilityFactory()
        {
            return AutoPtr<UtilityFactory>(new UtilityFactory());
        }

        AutoPtr<ICredentialFactory> DAZDriver::CreateCredentialFactory()
        {
            // Depends on the KadroSecurity singleton, which StartUp() installs after the driver
            // and TearDown() deletes before it. This must not be called from a driver's
            // constructor or destructor.
            return SingletonWrapperT<KadroSecurity>::GetInstance()->CreateCredentialFactory(GetDriverLog());
        }

        kadro_wstring DAZDriver::GetDriverLocation() const
        {
            return m_driverLocation;
        }

        AutoPtr<ODBCSemantics> DAZDriver::CreateODBCSemantics()
        {
            return AutoPtr<ODBCSemantics>(new ODBCSemantics());
        }

        AutoPtr<ServerSemantics> DAZDriver::CreateServerSemantics()
        {
            return AutoPtr<ServerSemantics>(new ServerSemantics(this));
        }

        void DAZDriver::SetProperty(DAZDriverPropertyKey in_key, AttributeData* in_value)
        {
            // The table owns the value from here on, so in_value must come from new and must not
            // be deleted or shared by the caller. Setting a key again replaces its value.
            m_properties.TakeOwnership(in_key, in_value);
        }

        void DAZDriver::ClearPropertyValues()
        {
            // Deletes the values along with their entries; until the table is filled again,
            // GetProperty() throws for every key.
            m_properties.DeleteClear();
        }

        // The width chosen for each value is part of the contract, because readers call the getter
        // of one particular type. Changing a type here means changing those readers too.
        void DAZDriver::SetDefaultPropertyValues()
        {
            SetProperty(DAZ_DRIVER_PROP_ACTIVE_ENVIRONMENTS, AttributeData::MakeNewUInt16AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_ALLOW_INCREASED_STMT_CONC, AttributeData::MakeNewUInt32AttributeData(1));
            SetDefaultDriverVersion(10, 1, 0, 1165);
            SetProperty(DAZ_DRIVER_PROP_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(kadro_wstring("")));
            SetProperty(DAZ_DRIVER_PROP_DRIVER_ODBC_VER,
                        AttributeData::MakeNewWStringAttributeData(DriverOdbcVersion()));
            SetProperty(DAZ_DRIVER_PROP_XOPEN_CLI_YEAR,
                        AttributeData::MakeNewWStringAttributeData(kadro_wstring("1995")));
            SetProperty(DAZ_DRIVER_PROP_FILE_USAGE, AttributeData::MakeNewUInt16AttributeData(0));
            // DAZDriverSingleton::SetInstance() copies this and the next two as 32-bit signed
            // values and aborts the process if one is negative.
            SetProperty(DAZ_DRIVER_PROP_RETRIEVE_DATA_FOR_LENGTH, AttributeData::MakeNewInt32AttributeData(65532));
            SetProperty(DAZ_DRIVER_PROP_RETRIEVE_DATA_CHUNK_SIZE, AttributeData::MakeNewInt32AttributeData(65532));
            SetProperty(DAZ_DRIVER_PROP_PUSH_PARAM_DATA_CHUNK_SIZE, AttributeData::MakeNewInt32AttributeData(65532));
            SetProperty(DAZ_DRIVER_PROP_NATIVE_SQL_BEFORE_PREPARE, AttributeData::MakeNewInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_INTERFACE_CONFORMANCE, AttributeData::MakeNewUInt32AttributeData(1));
            SetProperty(DAZ_DRIVER_PROP_GETDATA_ANY_ORDER, AttributeData::MakeNewInt16AttributeData(1));
            SetProperty(DAZ_DRIVER_PROP_STANDARD_CLI_CONFORMANCE, AttributeData::MakeNewUInt32AttributeData(2));
            SetProperty(DAZ_DRIVER_PROP_KEEP_NUMSTRING_LEADING_ZERO, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_NUMSTRING_TRUNCATE_ZERO, AttributeData::MakeNewUInt32AttributeData(1));
            SetProperty(DAZ_DRIVER_PROP_PAD_INTERVAL_LEADING_FIELD, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_KEEP_ZERO_TIMESTAMP_FRACTION, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_KEEP_ZERO_TIME_FRACTION, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_CATALOG_RESTRICTION_FLAG, AttributeData::MakeNewUInt32AttributeData(1));
            SetProperty(DAZ_DRIVER_PROP_DESCRIBE_DIGITS_FROM_PRECISION, AttributeData::MakeNewUInt32AttributeData(1));
            SetProperty(DAZ_DRIVER_PROP_REENCODE_BINARY_CHAR_OUTPUT, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_ENCRYPT_SWAP_FILE, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_UPDATE_CONN_SETTINGS, AttributeData::MakeNewUInt32AttributeData(1));
            SetProperty(DAZ_DRIVER_PROP_IMMEDIATE_AUTOCOMMIT_OFF, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_CURSOR_STATE_ON_RESULT_SET, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_ACCEPT_TRANSLATE_ATTRS, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_RESERVED_38, AttributeData::MakeNewUInt32AttributeData(1));
            SetProperty(DAZ_DRIVER_PROP_USE_STDLIB_STRTOD, AttributeData::MakeNewUInt32AttributeData(0));
            // StartUp() uses this and the wide encoding below to set the database encodings of
            // kadro_wstring for the whole process.
            SetProperty(DAZ_DRIVER_PROP_DATABASE_CHAR_ENCODING,
                        AttributeData::MakeNewInt16AttributeData(AppCharEncoding()));
            SetProperty(DAZ_DRIVER_PROP_DATABASE_WCHAR_ENCODING,
                        AttributeData::MakeNewInt16AttributeData(ENC_UTF_16LE));
            SetProperty(DAZ_DRIVER_PROP_USE_CREDENTIAL_FACTORY, AttributeData::MakeNewUInt32AttributeData(0));
            SetProperty(DAZ_DRIVER_PROP_RESERVED_24, AttributeData::MakeNewWStringAttributeData(kadro_wstring("")));
            SetProperty(DAZ_DRIVER_PROP_ASYNC_DBC_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(1));
            SetProperty(DAZ_DRIVER_PROP_ASYNC_MODE, AttributeData::MakeNewUInt32AttributeData(2));
            // Replaces the 0 stored above. Only the exact text "1" turns it on; "true" or "01"
            // leaves it off.
            if ("1" == KadroSettingReader::GetEncryptSwapFile())
            {
                SetProperty(DAZ_DRIVER_PROP_ENCRYPT_SWAP_FILE, AttributeData::MakeNewUInt32AttributeData(1));
            }
            SetProperty(DAZ_DRIVER_PROP_LOG_STATEMENT_TEXT, AttributeData::MakeNewInt32AttributeData(4));
            SetMemoryManagerPropertyValues();
        }

        // The third number has no name because the version text leaves it out: 10, 1, 0, 1165
        // becomes 10.01.1165.
        void DAZDriver::SetDefaultDriverVersion(int32_t in_major, int32_t in_minor, int32_t, int32_t in_build)
        {
            char text[64];
            // The result is the length without the terminator, or negative on failure. Three
            // 32-bit numbers need at most 11 characters each, 35 with the two dots, so the text
            // fits the buffer. Build 11650 gives 10.01.11650, which is cut to 10.01.1165.
            int const written = std::snprintf(text, sizeof(text), "%02d.%02d.%04d", in_major, in_minor, in_build);
            // The version text is ten characters; longer numbers are cut, shorter text is kept whole.
            size_t const length = (written < 0) ? 0 : std::min<size_t>(static_cast<size_t>(written), 10);
            SetProperty(DAZ_DRIVER_PROP_DRIVER_VERSION,
                        AttributeData::MakeNewWStringAttributeData(Utf8(std::string(text, length))));
        }

        // Each of the four values starts from a default and is replaced only by a setting that
        // parses and is in range. A bad setting is passed over without an error or a log line.
        void DAZDriver::SetMemoryManagerPropertyValues()
        {
            uint64_t value = 0;

            // Accepts 1 to 3; a setting of 0 or 4 keeps 2.
            uint16_t strategy = 2;
            if (ReadUnsignedSetting(KadroSettingReader::GetMemoryStrategy(), UINT16_MAX, value) && (value >= 1) &&
                (value <= 3))
            {
                strategy = static_cast<uint16_t>(value);
            }
            SetProperty(DAZ_DRIVER_PROP_MEM_STRATEGY, AttributeData::MakeNewUInt16AttributeData(strategy));

            // Zero is treated like an unset limit and keeps 2048.
            uint64_t limit = 2048;
            if (ReadUnsignedSetting(KadroSettingReader::GetMemoryLimit(), UINT64_MAX, value) && (0 != value))
            {
                limit = value;
            }
            SetProperty(DAZ_DRIVER_PROP_MEM_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(limit));

            // Zero is accepted here, unlike for the limit above; 101 keeps 80.
            uint16_t threshold = 80;
            if (ReadUnsignedSetting(KadroSettingReader::GetMemoryThresholdPercent(), UINT16_MAX, value) &&
                (value <= 100))
            {
                threshold = static_cast<uint16_t>(value);
            }
            SetProperty(DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, AttributeData::MakeNewUInt16AttributeData(threshold));

            // Zero is both the default and a legal setting, so the parsed number needs no further
            // test.
            uint64_t swapLimit = 0;
            if (ReadUnsignedSetting(KadroSettingReader::GetSwapDiskLimit(), UINT64_MAX, value))
            {
                swapLimit = value;
            }
            SetProperty(DAZ_DRIVER_PROP_MEM_SWAP_DISK_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(swapLimit));
        }

        kadro_wstring DAZDriver::GetDriverLogPrefix()
        {
            // Covers building the prefix and copying it into the return value, so no caller sees
            // it half written.
            CriticalSectionGuard guard(LogPrefixLock());
            // Asked on each call, ahead of the stored prefix, so switching the setting off takes
            // effect even after a prefix was built.
            if (!KadroSettingReader::GetUseLogPrefix())
            {
                return kadro_wstring("");
            }
            kadro_wstring& prefix = LogPrefix();
            // Built once and then reused. Without a platform the prefix stays empty and the next
            // call tries again.
            if ((prefix.IsNull() || (0 == prefix.GetLength())) && (nullptr != Platform::s_platform))
            {
                std::string const user = Platform::s_platform->GetCurrentUserName().GetAsAnsiString(ENC_UTF_8);
                std::string const process = Platform::s_platform->GetDriverProcessId().GetAsAnsiString(ENC_UTF_8);
                // User svc in process 4711 gives svc_4711_, and GetDriverLog() then opens
                // svc_4711_driver.log. The process id keeps processes running at the same time
                // from sharing one file.
                prefix = Utf8(user + "_" + process + "_");
            }
            return prefix;
        }
    }
}
