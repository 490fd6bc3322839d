/*
 * Finds a setting's value among the connection settings, the driver-wide configuration and the
 * identity file, and also logs the settings with secrets masked, words the complaint about stray
 * blanks and applies the connection's locale. ReadBooleanSetting goes through ReadSetting, which
 * runs ReadSettingInternal for the key and, if need be, for an alternative key.
 * ReadSettingInternal decides the order of the sources, and the two source readers share
 * ReadWithAliases, each bringing its own look-up function. A look-up that finds nothing leaves the
 * caller's output as it was, so callers can preset a default.
 */
#include "DriverSupport/DSConnectionUtils.h"

#include "Core/DSDebugLine.h"
#include "DAZ/DAZExceptionUtilities.h"
#include "DriverSupport/DSODBCSemantics.h"
#include "DriverSupport/DSProductHelper.h"
#include "DriverSupport/DSSensitiveKeys.h"
#include "Support/ILogger.h"
#include "Support/IWarningListener.h"
#include "Support/KadroSettingReader.h"
#include "Support/SensitiveKeys.h"
#include "Support/Utf8Text.h"

#include <openssl/crypto.h>

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        namespace
        {
            /// The length of the blank at in_at: 1 for a space, a tab or a line break, 2 for a no-break
            /// space (U+00A0 in UTF-8, as invisible and carried by text copied from a page); else 0.
            std::size_t BlankAt(std::string const& in_value, std::size_t in_at)
            {
                // The set is built as a std::string, so its closing NUL is not part of it and a
                // NUL byte in the value is no blank. in_at may equal the size, which gives 0, but
                // must not go beyond it: compare would throw.
                if (std::string::npos != std::string(" \t\n\v\f\r").find(in_value[in_at]))
                {
                    return 1;
                }
                // compare takes at most the two bytes that remain, so a lone C2 as the last byte
                // is shorter than the pattern and does not match.
                return (0 == in_value.compare(in_at, 2, "\xC2\xA0")) ? 2 : 0;
            }

            char const CLASS_NAME[] = "DSConnectionUtils";

            std::string Text(kadro_wstring const& in_key)
            {
                return ToUtf8(in_key);
            }

            /// Where ReadAlias looks: the connection settings or the driver-wide configuration.
            struct Place
            {
                // Names the public reader in the debug lines, since ReadWithAliases serves both
                // readers and would otherwise hide which one was at work.
                char const* functionName;
                char const* placeName;
            };

            constexpr Place CONNECTION_PLACE = {"ReadConnectionSetting", "connection string/DSN"};
            constexpr Place DRIVER_WIDE_PLACE = {"ReadDriverWideSetting", "driver-wide configurations"};

            /// The key, else its aliases in the listed order, through one look-up function.
            template <typename LookUp>
            bool ReadWithAliases(Place const& in_place, kadro_wstring const& in_key, kadro_wstring& out_value,
                                 DSSettingAliasMap const& in_aliases, ILogger* in_logger, LookUp in_lookUp)
            {
                std::string const key = Text(in_key);
                // in_lookUp must return false on a miss without touching out_value. Both lambdas
                // passed in keep to this, which is why a failed read leaves the caller's value
                // alone.
                if (in_lookUp(in_key, out_value))
                {
                    DSDebugLine(in_logger, CLASS_NAME, in_place.functionName, "Successfully read %s from %s.",
                                key.c_str(), in_place.placeName);
                    return true;
                }
                DSDebugLine(in_logger, CLASS_NAME, in_place.functionName,
                            "%s not available from %s. Trying the aliases if any.", key.c_str(), in_place.placeName);
                // Aliases are found under the requested key and are not followed further: an alias
                // that has aliases of its own does not bring them in.
                DSSettingAliasMap::const_iterator const aliases = in_aliases.find(in_key);
                if (in_aliases.end() == aliases)
                {
                    DSDebugLine(in_logger, CLASS_NAME, in_place.functionName, "No alias available for %s.",
                                key.c_str());
                    return false;
                }
                // The first alias with a value ends the search. With aliases A and B, both set, B
                // is never looked up.
                for (kadro_wstring const& alias : aliases->second)
                {
                    std::string const aliasText = Text(alias);
                    DSDebugLine(in_logger, CLASS_NAME, in_place.functionName,
                                "Attempting to read alias %s of %s from %s.", aliasText.c_str(), key.c_str(),
                                in_place.placeName);
                    if (in_lookUp(alias, out_value))
                    {
                        DSDebugLine(in_logger, CLASS_NAME, in_place.functionName,
                                    "Successfully read alias %s of %s from %s.", aliasText.c_str(), key.c_str(),
                                    in_place.placeName);
                        return true;
                    }
                }
                return false;
            }

            bool IsListed(kadro_wstring const& in_key, std::vector<std::string> const& in_keys,
                          kadro_wstring::CaseInsensitiveBehaviour in_behaviour)
            {
                // Entries are UTF-8 and are converted for each comparison; in_behaviour decides
                // how case counts. An empty list matches nothing.
                for (std::string const& listed : in_keys)
                {
                    if (in_key.IsEqual(FromUtf8(listed), in_behaviour))
                    {
                        return true;
                    }
                }
                return false;
            }
        }

        bool DSConnectionUtils::ReadSetting(kadro_wstring const& in_key, ConnSettingMap const& in_settings,
                                            kadro_wstring& out_value, ILogger* in_logger, bool in_required,
                                            DSConnectionSettingProperties const& in_properties,
                                            kadro_wstring const& in_alternativeKey)
        {
            DSEnterFunction(in_logger, CLASS_NAME, "ReadSetting");
            // Null, not empty, means that there is no alternative. An empty but non-null key would
            // be looked up like any other.
            bool const hasAlternative = !in_alternativeKey.IsNull();
            // With an alternative at hand the first pass must not demand the key, or the
            // missing-setting error would be raised before the alternative had been tried.
            if (ReadSettingInternal(in_key, in_settings, out_value, in_logger, in_required && !hasAlternative,
                                    in_properties))
            {
                return true;
            }
            if (hasAlternative &&
                ReadSettingInternal(in_alternativeKey, in_settings, out_value, in_logger, false, in_properties))
            {
                return true;
            }
            // Reached with in_required set only when there is an alternative and both passes
            // failed; without one, the first pass has already raised the error.
            if (in_required)
            {
                // Raises the missing-setting error naming the key, not the alternative.
                return ReadSettingInternal(in_key, in_settings, out_value, in_logger, true, in_properties);
            }
            return false;
        }

        bool DSConnectionUtils::ReadBooleanSetting(kadro_wstring const& in_key, ConnSettingMap const& in_settings,
                                                   bool& io_flag, bool in_required, ILogger* in_logger,
                                                   DSConnectionSettingProperties const& in_properties,
                                                   kadro_wstring const& in_alternativeKey)
        {
            DSEnterFunction(in_logger, CLASS_NAME, "ReadBooleanSetting");
            kadro_wstring value;
            if (!ReadSetting(in_key, in_settings, value, in_logger, in_required, in_properties, in_alternativeKey))
            {
                // io_flag is left alone here, so the caller's preset serves as the default for an
                // absent setting.
                return false;
            }
            // Any other text, such as "yes" or "on", stores false and the method still returns
            // true: the result tells whether the setting was found, not what it says.
            io_flag = value.IsEqual(kadro_wstring("1"), true) || value.IsEqual(kadro_wstring("true"), false);
            return true;
        }

        bool DSConnectionUtils::ReadConnectionSetting(kadro_wstring const& in_key, ConnSettingMap const& in_settings,
                                                      kadro_wstring& out_value, ILogger* in_logger)
        {
            DSEnterFunction(in_logger, CLASS_NAME, "ReadConnectionSetting");
            ConnSettingMap::const_iterator const found = in_settings.find(in_key);
            if (in_settings.end() == found)
            {
                return false;
            }
            // Presence in the map is what counts: a key given with an empty value is found, and it
            // stops the search for aliases and other sources.
            out_value = found->second.GetWStringValue();
            return true;
        }

        bool DSConnectionUtils::ReadConnectionSetting(kadro_wstring const& in_key, ConnSettingMap const& in_settings,
                                                      kadro_wstring& out_value, DSSettingAliasMap const& in_aliases,
                                                      ILogger* in_logger)
        {
            DSEnterFunction(in_logger, CLASS_NAME, "ReadConnectionSetting");
            // The lambda calls the overload without aliases, once for the key and once per alias
            // tried, so a trace can show several entries into ReadConnectionSetting for one read.
            return ReadWithAliases(CONNECTION_PLACE, in_key, out_value, in_aliases, in_logger,
                                   [&in_settings, in_logger](kadro_wstring const& in_name, kadro_wstring& out_found)
                                   { return ReadConnectionSetting(in_name, in_settings, out_found, in_logger); });
        }

        bool DSConnectionUtils::ReadDriverWideSetting(kadro_wstring const& in_key, kadro_wstring& out_value,
                                                      DSSettingAliasMap const& in_aliases, ILogger* in_logger)
        {
            DSEnterFunction(in_logger, CLASS_NAME, "ReadDriverWideSetting");
            // Fetched once and captured by value, so the key and its aliases are compared under
            // the same case rule.
            kadro_wstring::CaseInsensitiveBehaviour const behaviour =
                DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver();
            return ReadWithAliases(DRIVER_WIDE_PLACE, in_key, out_value, in_aliases, in_logger,
                                   [behaviour](kadro_wstring const& in_name, kadro_wstring& out_found)
                                   {
                                       kadro_wstring value =
                                           DSProductHelper::GetDriverConfiguration(in_name, behaviour);
                                       // A null answer means not configured and lets the aliases
                                       // have their turn; an empty but non-null one is a value and
                                       // ends the search.
                                       if (value.IsNull())
                                       {
                                           return false;
                                       }
                                       out_found = value;
                                       return true;
                                   });
        }

        bool DSConnectionUtils::ReadSettingInternal(kadro_wstring const& in_key, ConnSettingMap const& in_settings,
                                                    kadro_wstring& out_value, ILogger* in_logger, bool in_required,
                                                    DSConnectionSettingProperties const& in_properties)
        {
            DSEnterFunction(in_logger, CLASS_NAME, "ReadSettingInternal");
            bool found = false;
            if (in_properties.ReadIdentityFile())
            {
                // The identity value is looked up by the key alone, without aliases. It is
                // provisional: a value from either source below replaces it.
                kadro_wstring const& identityValue = DSProductHelper::GetDriverIDValue(in_key);
                if (!identityValue.IsNull())
                {
                    out_value = identityValue;
                    found = true;
                }
            }

            // Either the caller's properties or a "1" in the identity value opens the driver-wide
            // source. That value is asked for even when ReadIdentityFile() is false, because it
            // governs where to look and is not the setting sought.
            bool const useDriverWide = in_properties.UseDriverWideConfiguration() ||
                                       DSProductHelper::GetDriverIDValue(kadro_wstring("UseDriverWideConfigurations"))
                                           .IsEqual(kadro_wstring("1"), true);
            DSSettingAliasMap const& aliases = in_properties.GetAliases();
            std::string const key = Text(in_key);
            // The sources write to a local, so that out_value keeps the identity value, or the
            // caller's own, when neither has the setting.
            kadro_wstring value;
            bool read = false;
            // Being first matters only if the driver-wide source is in use at all. The first
            // source is exhausted, aliases included, before the second is asked: an alias in the
            // driver-wide configuration beats the key itself in the connection string.
            if (useDriverWide && in_properties.IsDriverWideFirst())
            {
                DSDebugLine(in_logger, CLASS_NAME, "ReadSetting", "Reading %s from driver-wide configurations.",
                            key.c_str());
                read = ReadDriverWideSetting(in_key, value, aliases, in_logger);
                if (!read)
                {
                    DSDebugLine(in_logger, CLASS_NAME, "ReadSetting",
                                "%s not available from driver-wide configurations. Reading it from connection "
                                "string/DSN.",
                                key.c_str());
                    read = ReadConnectionSetting(in_key, in_settings, value, aliases, in_logger);
                }
            }
            else
            {
                DSDebugLine(in_logger, CLASS_NAME, "ReadSetting", "Reading %s from connection string/DSN.",
                            key.c_str());
                read = ReadConnectionSetting(in_key, in_settings, value, aliases, in_logger);
                // The driver-wide source is a fallback here; a value in the connection settings,
                // under the key or an alias, keeps it from being read.
                if (!read && useDriverWide)
                {
                    DSDebugLine(in_logger, CLASS_NAME, "ReadSetting",
                                "%s not available from connection string/DSN. Reading it from driver wide "
                                "configurations.",
                                key.c_str());
                    read = ReadDriverWideSetting(in_key, value, aliases, in_logger);
                }
            }
            // With "a" in the identity file and "b" in the connection string, out_value was "a" so
            // far and becomes "b" here.
            if (read)
            {
                out_value = value;
                found = true;
            }
            // An identity value is enough to satisfy a required setting, since found was already
            // set by it.
            if (!found && in_required)
            {
                DAZ::DAZExceptionUtilities::DAZThrowRequiredSettingNotFoundException(in_key);
            }
            return found;
        }

        void DSConnectionUtils::LogConnectionSettings(ILogger* in_logger, ConnSettingMap const& in_settings,
                                                      std::vector<std::string> const* in_extraKeysToMask,
                                                      kadro_wstring::CaseInsensitiveBehaviour in_behaviour)
        {
            DSEnterFunction(in_logger, CLASS_NAME, "LogConnectionSettings");
            // A null pointer becomes an empty list, so the loop needs no second case; the name and
            // value checks below still apply then.
            std::vector<std::string> const keys =
                (nullptr == in_extraKeysToMask) ? std::vector<std::string>() : *in_extraKeysToMask;
            for (ConnSettingMap::value_type const& setting : in_settings)
            {
                // One reason is enough to mask. The first two go by the key's name; the third
                // examines the value, because a URI can carry credentials under a key whose name
                // gives no hint of it.
                bool const masked = IsListed(setting.first, keys, in_behaviour) ||
                                    DSSensitiveKeys::IsSensitiveKeyName(setting.first) ||
                                    Support::HoldsUriCredentials(setting.second.GetWStringValue());
                // The mask has to be put in before the call, as DSDebugLine writes whatever it is
                // given.
                std::string const value = masked ? std::string(DSSensitiveKeys::MASK) : setting.second.GetStringValue();
                DSDebugLine(in_logger, CLASS_NAME, "LogConnectionSettings", "%s: %s", Text(setting.first).c_str(),
                            value.c_str());
            }
            // Logged under another class and function name than the lines above, so search the log
            // for those. The text comes from the OpenSSL library in use at run time, not from the
            // headers compiled against.
            DSDebugLine(in_logger, "DSSSLHelperMethods", "LogSslVersion", "OpenSSL Version: %s",
                        OpenSSL_version(OPENSSL_VERSION));
        }

        // Returns the words for a blank at either end of in_value, or an empty string when there
        // is nothing to report. The value itself is not trimmed. The text starts in mid-sentence,
        // so the caller puts the subject before it, as ReadLevel in DSLogger.cpp does.
        std::string DSConnectionUtils::BlankFault(std::string const& in_key, std::string const& in_value,
                                                  bool in_secret)
        {
            std::string::size_type first = 0;
            std::string::size_type end = in_value.size();
            // Steps by the width of each blank, one or two bytes, so that first lands on the start
            // of a character.
            for (std::size_t blank = 0; (first < end) && (0 != (blank = BlankAt(in_value, first)));)
            {
                first += blank;
            }
            // An empty value, or one made of blanks alone, is not reported. Past this point
            // in_value[first] is no blank, which is what stops the backward loop.
            if (first == end)
            {
                return std::string();
            }
            // From the end back to first, which is no blank: a no-break space is two bytes.
            for (bool more = true; more;)
            {
                // The last byte is tried as a one-byte blank, then the last two as a no-break
                // space. For "abc", a space and a no-break space, end goes from 6 to 4 to 3 and
                // stays there. The length test keeps the two-byte look behind first.
                std::size_t const blank = (1 == BlankAt(in_value, end - 1))                          ? 1
                                          : ((end - first > 2) && (2 == BlankAt(in_value, end - 2))) ? 2
                                                                                                     : 0;
                end -= blank;
                more = 0 != blank;
            }
            bool const leading = first > 0;
            bool const trailing = end < in_value.size();
            if (!leading && !trailing)
            {
                return std::string();
            }
            // For a secret neither the key nor the value is quoted. Otherwise the corrected form
            // is shown: key "LogLevel" with the value " 3" has first 1 and end 2, and gives "
            // (LogLevel=3)".
            std::string const written =
                in_secret ? std::string() : " (" + in_key + "=" + in_value.substr(first, end - first) + ")";
            if (leading && trailing)
            {
                return "it begins and ends with blanks, which are part of the value; write it without them" + written;
            }
            return std::string("it ") + (leading ? "begins" : "ends") +
                   " with a blank, which is part of the value; write it without the blank" + written;
        }

        bool DSConnectionUtils::UpdateConnectionLocale(ConnSettingMap const& in_settings, IWarningListener* in_listener,
                                                       ILogger& in_logger, std::string& out_locale)
        {
            DSEnterFunction(&in_logger, CLASS_NAME, "UpdateConnectionLocale");
            ConnSettingMap::const_iterator const found = in_settings.find(kadro_wstring("LOCALE"));
            if (in_settings.end() == found)
            {
                // Without LOCALE nothing changes: out_locale and the locales already set stay as
                // they are.
                return false;
            }
            out_locale = found->second.GetStringValue();
            // The listener is optional; the driver and the logger get the locale either way.
            if (nullptr != in_listener)
            {
                in_listener->SetLocale(out_locale);
            }
            // A static call that names no connection, so the locale set here is not tied to the
            // one whose settings were read.
            KadroSettingReader::SetDriverLocale(out_locale);
            in_logger.SetLocale(out_locale);
            return true;
        }
    }
}
