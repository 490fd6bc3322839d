/*
 * Gives tests control over state that the code under test finds through process-wide holders. A
 * test fills a PropertyDriver, may hang a CallRecordingLogger on its m_log, and installs it with
 * ScopedDriver, after which DAZDriverSingleton leads to those properties and that log. The driver
 * must be declared before the scope so that it outlives it. TypeMaker brings its own type
 * singletons and owns most of what it makes, while Catch reduces a thrown error to a Thrown record
 * for comparison.
 */
#ifndef KADRO_TESTS_DAZ_DATASIDETESTSUPPORT_H
#define KADRO_TESTS_DAZ_DATASIDETESTSUPPORT_H

// Fixtures of the data-side tests: a driver made of a property map, installed for one scope;
// the platform and the type singletons for one scope; SQL type metadata and values; a logger that
// records every call it gets, filtered or not; and checks of thrown diagnostics.

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/DAZException.h"
#include "DAZ/IDriver.h"
#include "DAZ/ODBCSemantics.h"
#include "DAZ/ServerSemantics.h"
#include "Support/AttributeData.h"
#include "Support/AutoValueMap.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/Platform.h"
#include "Support/SQLState.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/UtilityFactory.h"
#include "Support/kadro_wstring.h"
#include "TypeSingletons.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DataSideTest
{
    // Converts to UTF-8, so expected texts outside ASCII must be written as UTF-8 bytes.
    inline std::string Narrow(Kadro::Support::kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    /// A driver whose properties are a map; a key that is not stored throws as the driver base
    /// does. Everything else is the least a driver can be.
    class PropertyDriver : public Kadro::DAZ::IDriver
    {
    public:
        PropertyDriver()
        {
            using Kadro::Support::AttributeData;
            // The transfer limits every installed driver must have.
            Set(Kadro::DAZ::DAZ_DRIVER_PROP_RETRIEVE_DATA_FOR_LENGTH, AttributeData::MakeNewInt32AttributeData(65532));
            Set(Kadro::DAZ::DAZ_DRIVER_PROP_PUSH_PARAM_DATA_CHUNK_SIZE,
                AttributeData::MakeNewInt32AttributeData(65532));
            Set(Kadro::DAZ::DAZ_DRIVER_PROP_RETRIEVE_DATA_CHUNK_SIZE, AttributeData::MakeNewInt32AttributeData(65532));
        }
        // The values were handed over as raw pointers through Set, so they are freed here together
        // with the map.
        ~PropertyDriver() override { m_properties.DeleteClear(); }

        // Takes over in_value, which the caller must not delete afterwards.
        void Set(Kadro::DAZ::DAZDriverPropertyKey in_key, Kadro::Support::AttributeData* in_value)
        {
            m_properties.TakeOwnership(in_key, in_value);
        }

        // The result still belongs to the driver and must not be deleted by the caller.
        Kadro::Support::AttributeData* GetProperty(Kadro::DAZ::DAZDriverPropertyKey in_key) override
        {
            auto found = m_properties.find(in_key);
            if (m_properties.end() == found)
            {
                // The parameter is the key as a decimal number, not its name.
                throw Kadro::DAZ::DAZException(Kadro::Support::DIAG_GENERAL_ERROR,
                                               Kadro::Support::kadro_wstring("DAZDriverPropNotFound"),
                                               {Kadro::Support::kadro_wstring(std::to_string(in_key))});
            }
            return found->second;
        }

        // There is no environment, so this driver serves lookups of properties and the log but
        // cannot lead to a connection.
        Kadro::DAZ::IEnvironment* CreateEnvironment() override { return nullptr; }
        // Null until a test sets m_log.
        Kadro::Support::ILogger* GetDriverLog() override { return m_log; }
        Kadro::Support::ThreadEventHandler GetEventHandler() override { return nullptr; }
        // Stays 0 whatever happens, since SetInstanceID below drops its argument.
        uint64_t GetInstanceID() override { return 0; }
        Kadro::Support::SharedPtr<Kadro::Support::IMessageSource> GetMessageSource() override { return nullptr; }
        bool IsDriverUnloading() override { return false; }
        void SetDriverUnloadingFlag() override {}
        void SetInstanceID(uint64_t) override {}
        Kadro::Support::AutoPtr<Kadro::Support::UtilityFactory> CreateUtilityFactory() override
        {
            // An empty pointer: this driver brings no factory of its own. The same holds for the
            // credentials and both semantics objects below.
            return Kadro::Support::AutoPtr<Kadro::Support::UtilityFactory>();
        }
        Kadro::Support::AutoPtr<Kadro::Support::ICredentialFactory> CreateCredentialFactory() override
        {
            return Kadro::Support::AutoPtr<Kadro::Support::ICredentialFactory>();
        }
        Kadro::Support::kadro_wstring GetDriverLocation() const override { return Kadro::Support::kadro_wstring(); }
        Kadro::Support::AutoPtr<Kadro::DAZ::ODBCSemantics> CreateODBCSemantics() override
        {
            return Kadro::Support::AutoPtr<Kadro::DAZ::ODBCSemantics>();
        }
        Kadro::Support::AutoPtr<Kadro::DAZ::ServerSemantics> CreateServerSemantics() override
        {
            return Kadro::Support::AutoPtr<Kadro::DAZ::ServerSemantics>();
        }

        /// Not owned.
        Kadro::Support::ILogger* m_log = nullptr;

    private:
        // Keyed by the plain integer, to which the property enum converts by itself.
        Kadro::Support::AutoValueMap<int32_t, Kadro::Support::AttributeData> m_properties;
    };

    /// Installs a driver in the process holder for one scope, then puts back the one before.
    class ScopedDriver
    {
    public:
        // The driver is installed by address and not owned, so it must outlive this scope. The
        // initializer of m_savedID reads m_saved, which is why m_saved has to be declared first.
        explicit ScopedDriver(Kadro::DAZ::IDriver& in_driver) :
            m_saved(Kadro::DAZ::DAZDriverSingleton::GetDAZDriver()),
            m_savedID((nullptr != m_saved) ? m_saved->GetInstanceID() : 0)
        {
            Kadro::DAZ::DAZDriverSingleton::SetInstance(&in_driver, 1);
        }
        // If no driver was installed before, this puts back null with the ID 0. Nested scopes must
        // end in reverse order, as local variables do.
        ~ScopedDriver() { Kadro::DAZ::DAZDriverSingleton::SetInstance(m_saved, m_savedID); }
        // A copy would put the earlier driver back a second time, possibly in the middle of
        // another scope.
        ScopedDriver(ScopedDriver const&) = delete;
        ScopedDriver& operator=(ScopedDriver const&) = delete;

    private:
        Kadro::DAZ::IDriver* m_saved;
        uint64_t m_savedID;
    };

    /// The platform object (and so the string converters) for one scope.
    class ScopedPlatform
    {
    public:
        ScopedPlatform() { Kadro::Support::Platform::InitializePlatform(false); }
        ~ScopedPlatform() { Kadro::Support::Platform::UninitializePlatform(); }
        // A copy would uninitialize the platform twice for one initialization.
        ScopedPlatform(ScopedPlatform const&) = delete;
        ScopedPlatform& operator=(ScopedPlatform const&) = delete;
    };

    using KadroTest::ScopedTypeSingletons;

    /// Makes SQL type metadata and values; both live as long as the maker.
    class TypeMaker
    {
    public:
        /// New metadata, owned by the caller.
        Kadro::Support::SqlTypeMetadata* NewMetadata(int16_t in_sqlType, bool in_isUnsigned = false)
        {
            // The result is a raw pointer that nobody else keeps, so the caller has to delete it
            // or wrap it. Metadata() is the variant without that duty.
            return m_metadataFactory.CreateNewSqlTypeMetadata(in_sqlType, in_isUnsigned,
                                                              Kadro::Support::TDW_BUFFER_OWNED);
        }

        /// Metadata kept by the maker.
        Kadro::Support::SqlTypeMetadata* Metadata(int16_t in_sqlType, bool in_isUnsigned = false)
        {
            // The vector holds pointers, so growing it moves only those. Metadata returned earlier
            // stays at its address.
            m_metadata.emplace_back(NewMetadata(in_sqlType, in_isUnsigned));
            return m_metadata.back().get();
        }

        /// An owned value of a character type in the given encoding, kept by the maker.
        Kadro::Support::SqlData* CharData(int16_t in_sqlType, Kadro::Support::EncodingType in_encoding)
        {
            Kadro::Support::SqlTypeMetadata* metadata = Metadata(in_sqlType);
            // Set before the value is created, so that the value is made from metadata that
            // already has its encoding.
            metadata->SetEncoding(in_encoding);
            m_data.emplace_back(m_dataFactory.CreateNewSqlData(metadata));
            return m_data.back().get();
        }

        // Does not take over in_metadata: CharData passes metadata that m_metadata already owns.
        // With a result of NewMetadata the caller stays the owner.
        Kadro::Support::SqlData* Data(Kadro::Support::SqlTypeMetadata* in_metadata)
        {
            m_data.emplace_back(m_dataFactory.CreateNewSqlData(in_metadata));
            return m_data.back().get();
        }

    private:
        // Declared first, so the singletons exist before the factories are built and go away only
        // after the values and the metadata.
        ScopedTypeSingletons m_singletons;
        Kadro::Support::SqlTypeMetadataFactory m_metadataFactory;
        Kadro::Support::SqlDataFactory m_dataFactory;
        std::vector<std::unique_ptr<Kadro::Support::SqlTypeMetadata>> m_metadata;
        // Declared after m_metadata, so the values are destroyed before the metadata they were
        // made from.
        std::vector<std::unique_ptr<Kadro::Support::SqlData>> m_data;
    };

    /// Records every call, whatever its level; the level answers the callers' own checks.
    class CallRecordingLogger : public Kadro::Support::ILogger
    {
    public:
        struct Call
        {
            std::string kind; ///< "entrance", "trace", "error" ...
            // The place as "namespace::class::function", joined by Where.
            std::string where;
            // Empty for an entrance, "(exception)" for a logged exception, and otherwise the
            // formatted message.
            std::string text;
        };

        // The level filters nothing here. A call far below it is still recorded if the caller
        // makes it without asking GetLogLevel first.
        explicit CallRecordingLogger(Kadro::Support::LogLevel in_level) : m_level(in_level) {}

        std::string const& GetLocale() const override { return m_locale; }
        Kadro::Support::LogLevel GetLogLevel() const override { return m_level; }
        void SetLocale(std::string const& in_locale) override { m_locale = in_locale; }
        void SetLogLevel(Kadro::Support::LogLevel in_level) override { m_level = in_level; }

        void LogFunctionEntrance(char const* in_namespace, char const* in_class, char const* in_function) override
        {
            m_calls.push_back({"entrance", Where(in_namespace, in_class, in_function), ""});
        }
        void LogError(char const* in_namespace, char const* in_class, char const* in_function,
                      Kadro::Support::ErrorException const&) override
        {
            // The exception itself is not looked at. The fixed text tells this form from the
            // formatted one, since both are recorded as "error".
            m_calls.push_back({"error", Where(in_namespace, in_class, in_function), "(exception)"});
        }

        // Each form formats its arguments and records the line.
        void LogDebug(char const* in_ns, char const* in_class, char const* in_function, char const* in_format,
                      ...) override
        {
            // The variable arguments cannot be passed on as they are, so each form wraps them in a
            // va_list for Record. va_end has to run in the same function as va_start.
            va_list arguments;
            va_start(arguments, in_format);
            Record("debug", in_ns, in_class, in_function, in_format, arguments);
            va_end(arguments);
        }
        void LogError(char const* in_ns, char const* in_class, char const* in_function, char const* in_format,
                      ...) override
        {
            va_list arguments;
            va_start(arguments, in_format);
            Record("error", in_ns, in_class, in_function, in_format, arguments);
            va_end(arguments);
        }
        void LogFatal(char const* in_ns, char const* in_class, char const* in_function, char const* in_format,
                      ...) override
        {
            va_list arguments;
            va_start(arguments, in_format);
            Record("fatal", in_ns, in_class, in_function, in_format, arguments);
            va_end(arguments);
        }
        void LogInfo(char const* in_ns, char const* in_class, char const* in_function, char const* in_format,
                     ...) override
        {
            va_list arguments;
            va_start(arguments, in_format);
            Record("info", in_ns, in_class, in_function, in_format, arguments);
            va_end(arguments);
        }
        void LogTrace(char const* in_ns, char const* in_class, char const* in_function, char const* in_format,
                      ...) override
        {
            va_list arguments;
            va_start(arguments, in_format);
            Record("trace", in_ns, in_class, in_function, in_format, arguments);
            va_end(arguments);
        }
        void LogWarning(char const* in_ns, char const* in_class, char const* in_function, char const* in_format,
                        ...) override
        {
            va_list arguments;
            va_start(arguments, in_format);
            Record("warning", in_ns, in_class, in_function, in_format, arguments);
            va_end(arguments);
        }

        // Holds the calls in the order they came. No lock guards it, so only one thread at a time
        // may log.
        std::vector<Call> m_calls;

    private:
        static std::string Where(char const* in_namespace, char const* in_class, char const* in_function)
        {
            // None of the three may be null. "A", "B" and "f" give "A::B::f".
            return std::string(in_namespace) + "::" + in_class + "::" + in_function;
        }

        void Record(char const* in_kind, char const* in_namespace, char const* in_class, char const* in_function,
                    char const* in_format, va_list in_arguments)
        {
            char text[1024];
            // Longer messages are cut to 1023 characters plus the terminator. The call uses up
            // in_arguments, so they cannot be formatted a second time, and the callers only end
            // them.
            vsnprintf(text, sizeof(text), in_format, in_arguments);
            m_calls.push_back({in_kind, Where(in_namespace, in_class, in_function), text});
        }

        Kadro::Support::LogLevel m_level;
        std::string m_locale = "en-US";
    };

    /// What a thrown ErrorException carried.
    struct Thrown
    {
        // Check this first: if it is false, the other fields just hold their start values.
        bool thrown = false;
        std::string type; ///< "DAZException", "BadColumnException", "InvalidArgumentException" ...
        std::string sqlState;
        int component = 0;
        // The message key, or the text itself for an error that carries text instead of a key.
        std::string key;
        // The message parameters in the order in which the exception holds them.
        std::vector<std::string> parameters;
    };

    /// Runs the call and describes the ErrorException it throws (nothing thrown: thrown false).
    Thrown Catch(std::function<void()> const& in_call);
}

#endif
