// The driver's own settings on the session (application name, read-only mode, isolation level), and
// what a reset of the session undoes of them and of the statements it holds. Rule 21 of the claim
// (ZEVClientClaim.cpp) says when they go; here is what goes.
//
// A reset puts back only what it undid: DISCARD ALL and RESET ALL every setting the driver keeps
// on the session, RESET x the setting x if the driver keeps it (m_resetTargets, read from the text
// sent), and a parameter the server reports (ParameterStatus: application_name, and
// default_transaction_read_only from PostgreSQL 14 on) whenever the report shows it back at the
// session's default, so also after a reset no command tag tells of (RESET ALL inside a function: the
// driver's application name back at the default, with no RESET in the text, makes every setting
// due, the unreported isolation level among them); a DO block's RESET is read from its text, as the
// block is. A report of another value is the application's own, set after the reset (RESET ALL;
// SET application_name = ...): it stays.
// A setting the driver only undid (a drop) is never put back, so a read-write connection, which
// keeps nothing, sends nothing after a reset.

#include "Core/ZEVClient.h"
#include "Core/ZEVClientCommand.h"
#include "Core/ZEVResetNames.h"
#include "Product/ZEVProductUtils.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/Utf8Text.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        namespace
        {
            /// The parameter each setting is reported under (the order of SessionSetting).
            char const* const REPORTED_PARAMETERS[] = {"application_name", "default_transaction_read_only",
                                                       "default_transaction_isolation"};
            /// The names a RESET may give each setting under: the warehouse's own and the parameter.
            char const* const RESET_NAMES[][2] = {{"application_name", nullptr},
                                                  {"readonly", "default_transaction_read_only"},
                                                  {"default_transaction_isolation", nullptr}};
            static_assert(sizeof(REPORTED_PARAMETERS) / sizeof(REPORTED_PARAMETERS[0]) == ZEVClient::SETTING_COUNT,
                          "a reported parameter for each setting");
            static_assert(sizeof(RESET_NAMES) / sizeof(RESET_NAMES[0]) == ZEVClient::SETTING_COUNT,
                          "the reset names of each setting");

            constexpr uint32_t EVERY_SETTING = (1u << ZEVClient::SETTING_COUNT) - 1;

        }

        void ZEVClient::KeepReportedDefaults()
        {
            for (int which = 0; which < SETTING_COUNT; ++which)
            {
                // The protocol client keeps no empty value (an application name never given): a
                // parameter it does not hold is empty, which no value of the other two ever is.
                char const* const value = PQparameterStatus(m_conn, REPORTED_PARAMETERS[which]);
                m_reportedDefaults[which] = (nullptr == value) ? std::string() : value;
            }
        }

        void ZEVClient::OnParameterStatus(void* in_client, char const* in_name, char const* in_value)
        {
            if (nullptr == in_name)
            {
                return;
            }
            ZEVClient* const client = static_cast<ZEVClient*>(in_client);
            if (0 == std::strcmp(in_name, "standard_conforming_strings"))
            {
                // A server that does not say reads strings as the standard does.
                bool const off = (nullptr != in_value) && (0 == std::strcmp(in_value, "off"));
                client->m_backslashEscapes.store(off, std::memory_order_release);
                return;
            }
            if (0 == std::strcmp(in_name, "DateStyle"))
            {
                // The application may set another (SET DateStyle, PGDATESTYLE), and a reset puts
                // the session's back: the texts are read in the style reported, never forced to ISO.
                client->m_dateStyle.store(ZEVDateStyle::FromReport(in_value).Code(), std::memory_order_release);
                return;
            }
            // What the driver's own commands (its COMMIT or ROLLBACK, its settings) change it
            // follows itself (a setting sent inside a transaction goes again once that has ended).
            if ((nullptr == in_value) || (CONNECTION_NUMBER == client->GetCurrentExecutionNumber()))
            {
                return;
            }
            for (int which = 0; which < SETTING_COUNT; ++which)
            {
                if (0 != std::strcmp(in_name, REPORTED_PARAMETERS[which]))
                {
                    continue;
                }
                if (client->m_reportedDefaults[which] == in_value)
                {
                    // Back at the session's default: a reset undid the driver's setting. The
                    // driver's application name, back there with no RESET in the text sent, was
                    // undone by a reset out of sight (RESET ALL inside a function): the settings the
                    // server does not report (the isolation level) are due again with it.
                    bool const unseen =
                        (SETTING_APPLICATION_NAME == which) && (0 == (client->m_resetTargets & RESET_SEEN));
                    client->NoteReset(unseen ? EVERY_SETTING : (1u << which));
                }
                else
                {
                    // The application's own value, reported after the reset it came with (the
                    // report waits for the reset's result to be read): it stays.
                    client->NoteOwnValue(1u << which);
                }
            }
        }

        void ZEVClient::PutSetting(SessionSetting in_setting, char const* in_function, std::string const& in_sql,
                                   char const* in_refusedKey)
        {
            Setting next;
            next.m_sql = in_sql;
            next.m_function = in_function;
            next.m_refusedKey = in_refusedKey;
            next.m_restores = true;
            ReplaceSetting(in_setting, next);
        }

        void ZEVClient::DropSetting(SessionSetting in_setting, char const* in_function, std::string const& in_sql,
                                    bool in_asked)
        {
            if (!in_asked)
            {
                std::lock_guard<std::mutex> lock(m_dueLock);
                Setting const& setting = m_sessionSettings[in_setting];
                if (setting.m_sql.empty() && !setting.m_sent && !setting.m_inTransaction)
                {
                    // The driver never put it: the session has its own default.
                    return;
                }
            }
            Setting next;
            next.m_sql = in_sql;
            next.m_function = in_function;
            ReplaceSetting(in_setting, next);
        }

        void ZEVClient::ReplaceSetting(SessionSetting in_setting, Setting const& in_next)
        {
            Setting before;
            uint64_t version = 0;
            {
                std::lock_guard<std::mutex> lock(m_dueLock);
                Setting& setting = m_sessionSettings[in_setting];
                before = setting;
                setting.m_sql = in_next.m_sql;
                setting.m_function = in_next.m_function;
                setting.m_refusedKey = in_next.m_refusedKey;
                setting.m_restores = in_next.m_restores;
                version = ++setting.m_version;
                setting.m_pending = true;
                setting.m_inTransaction = false;
                UpdateDue();
            }
            try
            {
                // Taken by a statement (or waited for): its give-back, then the next claim, sends it.
                if (!ClaimIfFree(CONNECTION_NUMBER))
                {
                    return;
                }
            }
            catch (...)
            {
                // Refused now: the setting is as it was, unless it went through after all.
                std::lock_guard<std::mutex> lock(m_dueLock);
                Setting& setting = m_sessionSettings[in_setting];
                if ((setting.m_version == version) && setting.m_pending)
                {
                    before.m_version = version;
                    setting = before;
                    UpdateDue();
                }
                throw;
            }
            GiveBack(CONNECTION_NUMBER);
        }

        void ZEVClient::UpdateDue()
        {
            bool due = m_beginDue.load(std::memory_order_relaxed);
            for (Setting const& setting : m_sessionSettings)
            {
                due = due || setting.m_pending || setting.m_inTransaction;
            }
            m_due.store(due, std::memory_order_release);
        }

        void ZEVClient::SendSettings(int32_t in_number)
        {
            TransactionStatusType const status = PQtransactionStatus(m_conn);
            if ((TRANS_IDLE != status) && (TRANS_INTRANS != status))
            {
                // An aborted transaction would refuse them: they wait for its end.
                return;
            }
            bool const inTransaction = (TRANS_INTRANS == status);
            for (int which = 0; which < SETTING_COUNT; ++which)
            {
                Setting due;
                {
                    std::lock_guard<std::mutex> lock(m_dueLock);
                    Setting const& setting = m_sessionSettings[which];
                    if (setting.m_sql.empty() || !(setting.m_pending || (setting.m_inTransaction && !inTransaction)))
                    {
                        continue;
                    }
                    due = setting;
                }
                bool const done = RunSessionText(in_number, due.m_function, due.m_sql);
                {
                    std::lock_guard<std::mutex> lock(m_dueLock);
                    Setting& setting = m_sessionSettings[which];
                    setting.m_sent = setting.m_sent || done;
                    if ((setting.m_version == due.m_version) && (done || (nullptr == due.m_refusedKey)))
                    {
                        setting.m_pending = false;
                        setting.m_inTransaction = done && inTransaction;
                        if (done && !inTransaction && !setting.m_restores)
                        {
                            // A drop that has undone the setting for good: the driver keeps nothing.
                            setting.m_sql.clear();
                            setting.m_sent = false;
                        }
                        UpdateDue();
                    }
                }
                if (!done && (nullptr != due.m_refusedKey))
                {
                    // Never a session that passes for what it is not: the statement that meets it fails.
                    KDTHROW(ErrorException(DIAG_GENERAL_ERROR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                           kadro_wstring(due.m_refusedKey),
                                           std::vector<kadro_wstring>{Support::FromUtf8(PQerrorMessage(m_conn))}));
                }
            }
        }

        void ZEVClient::NoteReset(uint32_t in_which)
        {
            std::lock_guard<std::mutex> lock(m_dueLock);
            for (int which = 0; which < SETTING_COUNT; ++which)
            {
                Setting& setting = m_sessionSettings[which];
                if ((0 != (in_which & (1u << which))) && setting.m_restores && !setting.m_sql.empty())
                {
                    setting.m_pending = true;
                }
            }
            UpdateDue();
        }

        void ZEVClient::NoteOwnValue(uint32_t in_which)
        {
            std::lock_guard<std::mutex> lock(m_dueLock);
            for (int which = 0; which < SETTING_COUNT; ++which)
            {
                Setting& setting = m_sessionSettings[which];
                if ((0 != (in_which & (1u << which))) && setting.m_restores)
                {
                    setting.m_pending = false;
                }
            }
            UpdateDue();
        }

        uint32_t ZEVClient::ResetTargets(std::string const& in_sql, bool in_backslashEscapes)
        {
            // Most texts hold no "reset" or "discard" at all: one test a byte finds that, without the lexer.
            std::size_t const size = in_sql.size();
            bool mentioned = false;
            for (std::size_t at = 0; !mentioned && (at + 5 <= size); ++at)
            {
                char const c = static_cast<char>(in_sql[at] | 0x20);
                mentioned = (('r' == c) && (0 == strncasecmp(in_sql.c_str() + at, "reset", 5))) ||
                            (('d' == c) && (at + 7 <= size) && (0 == strncasecmp(in_sql.c_str() + at, "discard", 7)));
            }
            if (!mentioned)
            {
                return 0;
            }
            uint32_t targets = 0;
            // What a reset undid so far, and which of that the text then set itself.
            uint32_t undone = 0;
            uint32_t own = 0;
            for (ZEVSettingStep const& step : ZEVSettingSteps(in_sql, in_backslashEscapes))
            {
                uint32_t which = ("all" == step.m_name) ? EVERY_SETTING : 0;
                for (int setting = 0; setting < SETTING_COUNT; ++setting)
                {
                    for (char const* known : RESET_NAMES[setting])
                    {
                        if ((nullptr != known) && (step.m_name == known))
                        {
                            which |= 1u << setting;
                        }
                    }
                }
                if (ZEVSettingStep::SET == step.m_kind)
                {
                    own |= which & undone;
                    continue;
                }
                undone |= which;
                own &= ~which;
                if (ZEVSettingStep::RESET == step.m_kind)
                {
                    targets |= RESET_SEEN | (("all" == step.m_name) ? RESET_ALL : (which & EVERY_SETTING));
                }
            }
            return targets | (own << OWN_AFTER_RESET_SHIFT);
        }

        uint32_t ZEVClient::NamedResetTargets(std::string const& in_name) const
        {
            if (!m_namedResets.load(std::memory_order_acquire))
            {
                return 0;
            }
            std::lock_guard<std::mutex> lock(m_preparedLock);
            auto const prepared = m_preparedStatements.find(in_name);
            return (m_preparedStatements.end() == prepared) ? 0 : prepared->second.m_resetTargets;
        }

        void ZEVClient::NoteCommandTag(char const* in_tag)
        {
            // Most commands are none of these: their first letter tells.
            if ((nullptr == in_tag) || (('D' != in_tag[0]) && ('R' != in_tag[0]) && ('S' != in_tag[0])))
            {
                return;
            }
            uint32_t const own = (m_resetTargets >> OWN_AFTER_RESET_SHIFT) & EVERY_SETTING;
            if ('S' == in_tag[0])
            {
                if ((0 != own) && (0 == std::strcmp("SET", in_tag)))
                {
                    // The text's own SET after its reset: the application's value stays.
                    NoteOwnValue(own);
                }
                return;
            }
            bool const discard = (0 == std::strcmp("DISCARD ALL", in_tag));
            if (discard)
            {
                NoteReset(EVERY_SETTING);
            }
            else if (0 == std::strcmp("RESET", in_tag))
            {
                // A RESET no text names (a statement executed by a name the session does not hold): any setting.
                uint32_t const targets = m_resetTargets;
                NoteReset(((0 == (targets & RESET_SEEN)) || (0 != (targets & RESET_ALL))) ? EVERY_SETTING
                                                                                          : (targets & EVERY_SETTING));
                return;
            }
            else if (0 == std::strcmp("DO", in_tag))
            {
                // A DO block's text is its body: a RESET there reset what it names, and the server
                // reports only some parameters (not the isolation level).
                uint32_t const targets = m_resetTargets;
                if (0 != (targets & RESET_SEEN))
                {
                    NoteReset((0 != (targets & RESET_ALL)) ? EVERY_SETTING : (targets & EVERY_SETTING));
                    NoteOwnValue(own);
                }
                return;
            }
            bool const all = (0 == std::strcmp("DEALLOCATE ALL", in_tag)) || discard;
            if (!all && (0 != std::strcmp("DEALLOCATE", in_tag)))
            {
                return;
            }
            m_resets.fetch_add(1, std::memory_order_relaxed);
            if (all)
            {
                // Nothing is left on the server: nothing needs closing before its name is parsed again.
                std::lock_guard<std::mutex> lock(m_preparedLock);
                m_preparedStatements.clear();
                m_keptStatements.clear();
            }
        }

        void ZEVClient::LearnSessionDefaults()
        {
            ConnectionAdmission const admission(*this, false);
            ZEVResultPtr result(RunOwnCommand(
                admission.Number(), "SELECT CAST(1 AS money), current_setting('default_transaction_isolation')"));
            if (RESULT_ROWS != PQresultStatus(result.get()))
            {
                // A server without current_setting still prints money.
                result.reset(RunOwnCommand(admission.Number(), "SELECT CAST(1 AS money)"));
            }
            if ((RESULT_ROWS != PQresultStatus(result.get())) || (1 != PQntuples(result.get())))
            {
                return;
            }
            if ((PQnfields(result.get()) > 1) && !PQgetisnull(result.get(), 0, 1))
            {
                m_serverIsolation = PQgetvalue(result.get(), 0, 1);
            }
            if (PQgetisnull(result.get(), 0, 0))
            {
                return;
            }
            std::string const text = PQgetvalue(result.get(), 0, 0);
            size_t const one = text.find('1');
            if (std::string::npos == one)
            {
                return;
            }
            // After the 1: a separator and the fraction digits, or nothing but the symbol.
            size_t at = one + 1;
            while ((at < text.size()) && !std::isdigit(static_cast<unsigned char>(text[at])))
            {
                ++at;
            }
            size_t digits = 0;
            while ((at + digits < text.size()) && std::isdigit(static_cast<unsigned char>(text[at + digits])))
            {
                ++digits;
            }
            if (digits <= 9)
            {
                m_moneyFractionDigits = static_cast<int16_t>(digits);
            }
        }
    }
}
