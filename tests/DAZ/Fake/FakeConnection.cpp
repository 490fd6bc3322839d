/*
 * Plays a data store's connection from a script: it reports calls to the script under their names,
 * then answers with the values found there. Operations that go through Enter do so before they
 * change any member, so one that throws there leaves the connection as it was. Connecting,
 * updating settings and prompting also pass Enter a function that reads the cancel flag, which is
 * how OnCancel, called from another thread, can reach them. The flags for cancel and open
 * transaction are atomic for that kind of use, while the connected flag is a plain one.
 */
#include "FakeConnection.h"

#include "FakeScript.h"
#include "FakeStatement.h"
#include "FakeText.h"

namespace KadroFake
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;

    FakeConnection::FakeConnection(IEnvironment* in_environment) :
        DAZConnection(in_environment, true), m_connected(false), m_canceled(false)
    {
        // The script holds makers, not values. Each is called anew for every connection, so
        // connections need not share one attribute.
        for (std::map<DAZConnPropertyKey, PropertyMaker>::const_iterator it = Script().connectionProperties.begin();
             it != Script().connectionProperties.end(); ++it)
        {
            SetProperty(it->first, it->second());
        }
    }

    FakeConnection::~FakeConnection() {}

    // The scripted diagnostics are posted first, so they reach the listener even when the connect
    // then fails.
    void FakeConnection::Connect(DAZConnSettingsMap const& in_settings)
    {
        for (FakePost const& post : Script().connectPosts)
        {
            IWarningListener* const listener = GetWarningListener();
            ErrorException diagnostic(post.diagnostic);
            // Without a listener the remaining posts are dropped and connecting goes on.
            if (nullptr == listener)
                break;
            // An error posted here is only reported, not thrown, so it does not stop the connect.
            // A warning goes out under its custom state if it has one, else under its state key.
            if (post.isError)
                listener->PostError(diagnostic);
            else if (diagnostic.HasCustomState())
                listener->PostWarning(diagnostic, diagnostic.GetCustomState());
            else
                listener->PostWarning(diagnostic, diagnostic.GetStateKey());
        }
        Script().Enter("Connection::Connect", [this] { return m_canceled.load(); });
        for (std::string const& name : Script().requiredSettings)
        {
            // Called only for its check; the value it finds is not used.
            GetRequiredSetting(Wide(name), in_settings);
        }
        // Reached only when every required setting was found, so a failed connect keeps the
        // earlier settings and connected flag.
        m_connectionSettings = in_settings;
        m_connected = true;
    }

    IStatement* FakeConnection::CreateStatement()
    {
        Script().Enter("Connection::CreateStatement");
        return new FakeStatement(this);
    }

    void FakeConnection::Disconnect()
    {
        Script().Enter("Connection::Disconnect");
        m_connected = false;
        // Ending the connection also ends its open transaction, so a later connect does not start
        // inside one.
        m_transactionOpen = false;
    }

    void FakeConnection::UpdateConnectionSettings(DAZConnSettingsMap const& in_settings,
                                                  DAZConnSettingResponseMap& out_responses)
    {
        Script().Enter("Connection::UpdateConnectionSettings", [this] { return m_canceled.load(); });
        for (std::string const& name : Script().requiredSettings)
        {
            // Takes the response map, so a missing setting can be asked for, where Connect fails
            // on it.
            VerifyRequiredSetting(Wide(name), in_settings, out_responses, false);
        }
        for (std::string const& name : Script().optionalSettings)
        {
            VerifyOptionalSetting(Wide(name), in_settings, out_responses, false);
        }
    }

    bool FakeConnection::CanPrompt(ConnectionSettingsRequest const&)
    {
        Script().Enter("Connection::CanPrompt");
        return Script().canPrompt;
    }

    bool FakeConnection::PromptDialog(DAZConnSettingResponseMap&, DAZConnSettingsMap& io_settings, void*, PromptType)
    {
        Script().Enter("Connection::PromptDialog", [this] { return m_canceled.load(); });
        // A refused prompt returns before the loop and leaves the settings untouched.
        if (!Script().promptAccepts)
        {
            return false;
        }
        for (std::map<std::string, std::string>::const_iterator it = Script().promptAnswers.begin();
             it != Script().promptAnswers.end(); ++it)
        {
            // An answer replaces a setting already present under the same name.
            io_settings[Wide(it->first)] = Variant(Wide(it->second));
        }
        return true;
    }

    bool FakeConnection::IsSensitiveAttribute(kadro_wstring const& in_name)
    {
        // The base's own names come first; the script can add sensitive names but not take one
        // away.
        if (DAZConnection::IsSensitiveAttribute(in_name))
        {
            return true;
        }
        for (std::string const& name : Script().sensitiveSettings)
        {
            if (in_name.IsEqual(Wide(name), false))
            {
                return true;
            }
        }
        return false;
    }

    void FakeConnection::BeginTransaction()
    {
        if (!Script().supportsTransactions)
        {
            // The refusal has to leave by exception, as no return follows. Commit and Rollback
            // depend on the same.
            DAZConnection::BeginTransaction();
        }
        Script().Enter("Connection::BeginTransaction");
        m_transactionOpen = true;
    }

    void FakeConnection::Commit()
    {
        if (!Script().supportsTransactions)
        {
            DAZConnection::Commit();
        }
        Script().Enter("Connection::Commit");
        m_transactionOpen = false;
    }

    void FakeConnection::Rollback()
    {
        if (!Script().supportsTransactions)
        {
            DAZConnection::Rollback();
        }
        Script().Enter("Connection::Rollback");
        m_transactionOpen = false;
    }

    void FakeConnection::ToNativeSQL(kadro_wstring const& in_sql, kadro_wstring& out_sql)
    {
        Script().Enter("Connection::ToNativeSQL");
        // The whole statement text is the key, so a difference of one space misses the entry and
        // the base handles the text.
        std::map<std::string, std::string>::const_iterator found = Script().nativeSql.find(Narrow(in_sql));
        if (Script().nativeSql.end() == found)
        {
            DAZConnection::ToNativeSQL(in_sql, out_sql);
            return;
        }
        out_sql = Wide(found->second);
    }

    void FakeConnection::OnCancel()
    {
        // Record takes no cancel function, unlike Enter in the operations this call is meant to
        // interrupt.
        Script().Record("Connection::OnCancel");
        m_canceled = true;
    }

    void FakeConnection::ClearCancel()
    {
        Script().Record("Connection::ClearCancel");
        m_canceled = false;
    }

    void FakeConnection::DoReset()
    {
        Script().Enter("Connection::DoReset");
    }

    bool FakeConnection::IsValidCatalog(kadro_wstring const& in_catalog)
    {
        std::set<std::string> const& valid = Script().validCatalogs;
        // An empty set accepts every catalog. With only "a" in the set, "b" is refused.
        return valid.empty() || (0 != valid.count(Narrow(in_catalog)));
    }
}
