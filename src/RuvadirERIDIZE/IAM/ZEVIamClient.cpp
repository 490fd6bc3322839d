/*
 * Turns connection settings into temporary database credentials in one pass that the constructor
 * starts. Connect checks the TLS mode and region, picks a kind of cloud credentials, builds the
 * matching provider and passes it to GetClusterCredentials, which may first look up the cluster's
 * address and then asks the management API for a user and password. m_credentials carries the
 * state between the steps: it takes what the provider reports, feeds the request, and is then
 * overwritten with the reply. The static builders read only their arguments and driver-wide
 * defaults, so they work without a client. A step that fails throws, so no later step runs on half
 * a result.
 */
#include "IAM/ZEVIamClient.h"

#include "CloudClient/core/auth/ProfileConfigFileKIVCredentialsProvider.h"
#include "CloudClient/core/platform/Platform.h"
#include "Core/ZEVConnectionKeys.h"
#include "Core/ZEVUtils.h"
#include "DriverIamSupport/Core/IAMCredentialsProvider.h"
#include "DriverIamSupport/Core/IAMFactory.h"
#include "DriverIamSupport/Core/IAMProfileCredentialsProvider.h"
#include "DriverIamSupport/Core/IAMTestPeers.h"
#include "Product/ZEVProductUtils.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroSettingReader.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <chrono>
#include <cstdlib>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DriverIamSupport;
        using namespace Kiv::Talvenor;

        namespace
        {
            char const NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            char const CLASS_NAME[] = "ZEVIamClient";

            char const ZEV_IAM_ERROR_SSL_DISABLED[] = "IAM Authentication requires SSL connection.";
            char const ZEV_IAM_ERROR_NOT_FULLY_VERIFIED[] = "IAM Authentication requires SSLmode verify-full.";
            char const ZEV_IAM_ERROR_NO_PROVIDER[] =
                "Failed to get cluster credentials due to KIVCredentialsProvider being NULL.";
            char const ZEV_IAM_ERROR_NO_CLUSTER_OR_REGION[] = "Can not describe cluster: missing clusterId or region.";
            char const ZEV_IAM_ERROR_NO_CLUSTER[] = "Failed to describe cluster.";
            char const ZEV_IAM_ERROR_NOT_CREATED[] = "Cluster is not fully created yet.";
            // The three texts below each name one missing part of the same reply, so the message
            // alone tells which check in ProcessClusterCredentialsOutcome stopped the connect.
            char const ZEV_IAM_ERROR_NO_USER[] = "The cluster credentials name no database user.";
            char const ZEV_IAM_ERROR_NO_PASSWORD[] = "The cluster credentials hold no database password.";
            char const ZEV_IAM_ERROR_NO_EXPIRY[] = "The cluster credentials have no valid expiry time.";

            // Driver-wide settings for tests of the whole driver: where the sign-in's fixed peers
            // are reached. Never read from a connection string.
            char const TEST_TOKEN_SERVICE_SETTING[] = "TestTokenServiceEndpoint";
            char const TEST_AZURE_AUTHORITY_SETTING[] = "TestAzureAuthorityHost";

            std::string Utf8(kadro_wstring const& in_text)
            {
                return in_text.GetAsAnsiString(ENC_UTF_8);
            }

            // Being noreturn, it lets callers use it as a guard: the code after a call may rely on
            // the tested condition without a return or an else.
            [[noreturn]] void Fail(char const* in_text)
            {
                ZEVUtils::ThrowConnectionExceptionWithInfo(kadro_wstring(in_text));
            }

            /// The labels of a cluster's host name ("cluster.id.region.talvenor.velmarkiv.com"):
            /// first the cluster id, third the region; both empty for fewer than six labels.
            void LabelsOfHost(std::string const& in_server, std::string& out_clusterId, std::string& out_region)
            {
                // Cleared before the count is known, so a short name cannot leave a caller's
                // earlier values in place.
                out_clusterId.clear();
                out_region.clear();
                std::vector<std::string> const labels =
                    ZEVUtils::TokenizeSetting(kadro_wstring(in_server), kadro_wstring("."));
                if (labels.size() >= 6)
                {
                    out_clusterId = labels[0];
                    out_region = labels[2];
                }
            }

            /// The groups of a comma-separated text, each trimmed, empty ones left out.
            std::vector<std::string> Groups(std::string const& in_text, bool in_lowercase)
            {
                // Length and encoding are given explicitly so that the bytes are decoded as UTF-8
                // before the lowering, which then works on characters and not on single bytes.
                kadro_wstring text(reinterpret_cast<unsigned char const*>(in_text.data()),
                                   static_cast<int>(in_text.size()), ENC_UTF_8);
                if (in_lowercase)
                {
                    text.ToLower();
                }
                std::vector<std::string> groups;
                // With lowering on, "Admins,,Dev" gives "admins" and "dev": the empty text between
                // the commas is skipped, so no group without a name reaches the request.
                for (std::string& group : ZEVUtils::TokenizeSetting(text, kadro_wstring(",")))
                {
                    if (!group.empty())
                    {
                        groups.push_back(std::move(group));
                    }
                }
                return groups;
            }

            // Both peers are set anew at each sign-in, from the settings as they read at that
            // moment. Connect calls this before it creates a provider, because a provider may
            // contact its peers as soon as it is used.
            void ApplyTestPeers()
            {
                SetTestPeers(KadroSettingReader::ReadSetting(TEST_TOKEN_SERVICE_SETTING),
                             KadroSettingReader::ReadSetting(TEST_AZURE_AUTHORITY_SETTING));
            }
        }

        // The settings are kept by reference, so the caller's object must outlive the client.
        // Connect runs in the body, after all members are set. If it throws, no client exists and
        // its destructor does not run, but the members already built are still destroyed.
        ZEVIamClient::ZEVIamClient(ZEVSettings const& in_settings, ILogger* in_logger,
                                   IAMSignInDeadline const& in_deadline, Provider const& in_resolved) :
            m_settings(in_settings),
            m_log(in_logger), m_deadline(in_deadline), m_resolved(in_resolved)
        {
            KD_TRACE(4, "Entering function");
            if ((nullptr != m_log) && (m_log->GetLogLevel() >= LOG_TRACE))
            {
                m_log->LogFunctionEntrance(NAMESPACE_NAME, CLASS_NAME, CLASS_NAME);
            }
            Connect();
        }

        void ZEVIamClient::Connect()
        {
            // Comes first so that an unsuitable TLS mode or region ends the connect before a
            // provider exists or a request is sent.
            ValidateConnectionAttributes(m_settings);
            std::string const kind = InferCredentialsProvider(m_settings);
            // Points into kind when that is not empty, so it is valid only while kind is alive and
            // unchanged; kind is const and lasts to the end of the function.
            char const* const shown = kind.empty() ? "Default" : kind.c_str();
            KD_TRACE(3, "IAM AuthType: %s", shown);
            if ((nullptr != m_log) && (m_log->GetLogLevel() >= LOG_DEBUG))
            {
                m_log->LogDebug(NAMESPACE_NAME, CLASS_NAME, "Connect", "IAM AuthType: %s", shown);
            }
            ApplyTestPeers();
            IAMConfiguration configuration = CreateIAMConfiguration(m_settings, kind);
            // Must be set before the factory calls below: they receive this configuration, and the
            // provider's own requests take their time limit from it.
            configuration.SetSignInDeadline(m_deadline);
            Provider provider;
            if (kind == ZEV_IAM_AUTH_TYPE_PLUGIN || kind == ZEV_IAM_AUTH_TYPE_PROFILE)
            {
                provider = (kind == ZEV_IAM_AUTH_TYPE_PLUGIN)
                               ? IAMFactory::CreatePluginCredentialsProvider(m_log, configuration)
                               : IAMFactory::CreateProfileCredentialsProvider(m_log, configuration);
                // The provider signs in here and reports database user, groups and flags.
                auto const reporting = std::dynamic_pointer_cast<IAMCredentialsProvider>(provider);
                auto const profile = std::dynamic_pointer_cast<IAMProfileCredentialsProvider>(provider);
                // The two casts cover unrelated provider interfaces, and at most one report is
                // taken. If neither cast succeeds, m_credentials stays empty and the later request
                // rests on the settings alone.
                if (reporting)
                {
                    reporting->GetConnectionSettings(m_credentials);
                }
                else if (profile)
                {
                    // A profile's provider is the cloud runtime's kind; what it signed in with reports alike.
                    profile->GetConnectionSettings(m_credentials);
                }
            }
            else if (kind == ZEV_IAM_AUTH_TYPE_INSTANCE_PROFILE)
            {
                provider = IAMFactory::CreateInstanceProfileCredentialsProvider();
            }
            else if (kind == ZEV_IAM_AUTH_TYPE_STATIC)
            {
                provider = IAMFactory::CreateStaticCredentialsProvider(configuration);
            }
            else
            {
                // The empty kind lands here, and so does an AuthType text that equals none of the
                // four kinds above. A provider resolved earlier by the caller is preferred, which
                // saves asking the chain again and keeps the keys the caller has already seen.
                provider = m_resolved ? m_resolved : IAMFactory::CreateDefaultCredentialsProvider();
            }
            // The provider may still be null here; the callee tests for that before using it.
            GetClusterCredentials(provider);
        }

        // Being static, it has no m_runtime of its own to rely on. It takes a snapshot: the keys
        // are read once, described in out_identity and wrapped in a provider, which Connect later
        // uses in place of the default chain.
        ZEVIamClient::Provider ZEVIamClient::ResolveDefaultChain(std::string& out_identity, ILogger* in_logger)
        {
            for (std::string const& file :
                 {Kiv::Auth::ProfileConfigFileKIVCredentialsProvider::GetCredentialsProfileFilename(),
                  Kiv::Auth::ProfileConfigFileKIVCredentialsProvider::GetConfigProfileFilename()})
            {
                // The warnings do not stop the resolution; the chain is asked afterwards whatever
                // they say.
                for (std::string const& warning : Kiv::FileSystem::CredentialsFileWarnings(file))
                {
                    if ((nullptr != in_logger) && (in_logger->GetLogLevel() >= LOG_WARNING))
                    {
                        in_logger->LogWarning(NAMESPACE_NAME, CLASS_NAME, "ResolveDefaultChain", "%s", warning.c_str());
                    }
                }
            }
            // The provider is a temporary that goes at the end of this statement, so the keys are
            // held in an object of their own.
            Kiv::Auth::KIVCredentials const found = IAMFactory::CreateDefaultCredentialsProvider()->GetKIVCredentials();
            out_identity = found.GetKIVAccessKeyId();
            // The zero bytes keep the parts apart. Without them the id "ab" with secret "c" and
            // the id "a" with secret "bc" would both give "abc", and two different key sets would
            // look like one identity.
            out_identity += '\0';
            out_identity += found.GetKIVSecretKey();
            out_identity += '\0';
            out_identity += found.GetSessionToken();
            // Built from the same found object as out_identity, so the keys that sign are the ones
            // the identity describes, even if a profile file changes in between.
            return std::make_shared<Kiv::Auth::SimpleKIVCredentialsProvider>(found);
        }

        void ZEVIamClient::ValidateConnectionAttributes(ZEVSettings const& in_settings)
        {
            std::string const& mode = in_settings.m_sslMode;
            if (mode != ZEV_SSL_AUTH_VERIFY_FULL)
            {
                // Two different messages: "require" and "verify-ca" do encrypt but do not check
                // the host name as verify-full does, so the user is told to raise the mode. Every
                // other mode, the empty one included, is answered with the text that SSL is
                // required.
                bool const encrypted = (mode == ZEV_SSL_AUTH_REQUIRE) || (mode == ZEV_SSL_AUTH_VERIFY_CA);
                Fail(encrypted ? ZEV_IAM_ERROR_NOT_FULLY_VERIFIED : ZEV_IAM_ERROR_SSL_DISABLED);
            }
            // Without a server the cluster look-up names what is missing itself.
            if (in_settings.m_server.empty() && in_settings.m_region.empty())
            {
                // Only the case with both empty leaves early. A region given without a server
                // still goes through the character check below.
                return;
            }
            std::string hostCluster;
            std::string region;
            LabelsOfHost(in_settings.m_server, hostCluster, region);
            // The setting overrides the host's label, the same preference as in
            // BuildClientConfiguration, so the region checked here is the region that will be
            // used.
            if (!in_settings.m_region.empty())
            {
                region = in_settings.m_region;
            }
            bool valid = !region.empty();
            for (char const c : region)
            {
                // "us-east-1" passes. "US-East-1" fails at its first letter, because capitals are
                // not folded, and later good characters cannot make it valid again.
                valid = valid && (((c >= 'a') && (c <= 'z')) || ((c >= '0') && (c <= '9')) || ('-' == c));
            }
            if (!valid)
            {
                // Named before any request, with what the setting takes.
                KDRAISE(ErrorException, SQLState("HY024"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                        kadro_wstring("ZEVInvalidRegion"),
                        std::vector<kadro_wstring>{kadro_wstring(reinterpret_cast<unsigned char const*>(region.data()),
                                                                 static_cast<int>(region.size()), ENC_UTF_8)});
            }
        }

        // Reads settings only and creates nothing. An explicit AuthType decides before any other
        // setting is looked at; without one, the first setting found in a fixed order decides. The
        // result selects the branch in both Connect and CreateIAMConfiguration, so a new kind has
        // to be handled in all three.
        std::string ZEVIamClient::InferCredentialsProvider(ZEVSettings const& in_settings)
        {
            std::string const& type = in_settings.m_authType;
            if (type == ZEV_IAM_AUTH_TYPE_PROFILE)
            {
                // The profile type is the one explicit type that is refined: the instance profile
                // wins over a named profile, and with neither the empty kind leads to the default
                // chain.
                if (in_settings.m_instanceProfile)
                {
                    return ZEV_IAM_AUTH_TYPE_INSTANCE_PROFILE;
                }
                return in_settings.m_profile.empty() ? std::string() : std::string(ZEV_IAM_AUTH_TYPE_PROFILE);
            }
            if (!type.empty())
            {
                // Whether the settings this type needs are present is not checked here.
                return type;
            }
            // The order of the tests from here on is the precedence. With a plug-in name and a key
            // pair both set, the plug-in is used and the keys are ignored.
            if (!in_settings.m_pluginName.IsEmpty())
            {
                return ZEV_IAM_AUTH_TYPE_PLUGIN;
            }
            if (in_settings.m_instanceProfile)
            {
                return ZEV_IAM_AUTH_TYPE_INSTANCE_PROFILE;
            }
            if (!in_settings.m_profile.empty())
            {
                return ZEV_IAM_AUTH_TYPE_PROFILE;
            }
            // Both halves of the key pair are needed. An access key id without its secret falls
            // through to the default chain.
            if (!in_settings.m_accessKeyId.empty() && !in_settings.m_secretAccessKey.empty())
            {
                return ZEV_IAM_AUTH_TYPE_STATIC;
            }
            return std::string();
        }

        IAMConfiguration ZEVIamClient::CreateIAMConfiguration(ZEVSettings const& in_settings,
                                                              std::string const& in_kind)
        {
            ZEVSettings const& s = in_settings;
            // Starts with empty keys; only the static kind below fills them in. The other kinds
            // obtain theirs through their provider.
            IAMConfiguration configuration(IAMCredentials("", "", ""));
            configuration.SetDbUser(s.m_dbUser);
            configuration.SetDbGroups(Utf8(s.m_dbGroups));
            configuration.SetForceLowercase(s.m_forceLowercase);
            configuration.SetAutoCreate(s.m_autoCreate);
            configuration.SetUser(s.m_user);
            configuration.SetPassword(s.m_password);
            configuration.SetCaFile(s.m_caFile);
            if (in_kind == ZEV_IAM_AUTH_TYPE_PLUGIN)
            {
                // A copy, because in_settings is const and ToLower changes the string it is called
                // on. The name is handed on in lower case, so "MyPlugin" and "myplugin" select the
                // same plug-in.
                kadro_wstring plugin = s.m_pluginName;
                configuration.SetPluginName(Utf8(plugin.Trim().ToLower()));
                configuration.SetIdpHost(Utf8(s.m_idpHost));
                configuration.SetIdpPort(s.m_idpPort);
                configuration.SetIdpTenant(s.m_idpTenant);
                configuration.SetClientSecret(s.m_clientSecret);
                configuration.SetClientId(s.m_clientId);
                configuration.SetIdpResponseTimeout(s.m_idpResponseTimeout);
                configuration.SetLoginURL(s.m_loginUrl);
                configuration.SetListenPort(s.m_listenPort);
                configuration.SetAppId(Utf8(s.m_appId));
                configuration.SetPreferredRole(Utf8(s.m_preferredRole));
                configuration.SetSslInsecure(s.m_sslInsecure);
                configuration.SetPartnerSpId(s.m_partnerSpid);
                configuration.SetLoginToRp(s.m_loginToRp);
                configuration.SetAppName(s.m_appName);
                configuration.SetDbGroupsFilter(s.m_dbGroupsFilter);
                configuration.SetRoleZID(s.m_roleZid);
                configuration.SetWebIdentityToken(s.m_webIdentityToken);
                configuration.SetDuration(s.m_duration);
                configuration.SetRoleSessionName(s.m_roleSessionName);
            }
            else if (in_kind == ZEV_IAM_AUTH_TYPE_PROFILE)
            {
                configuration.SetProfileName(s.m_profile);
            }
            else if (in_kind == ZEV_IAM_AUTH_TYPE_STATIC)
            {
                // The session token may be empty, as it is for long-lived keys; it belongs only to
                // temporary ones.
                configuration.SetKIVCredentials(
                    Kiv::Auth::KIVCredentials(s.m_accessKeyId, s.m_secretAccessKey, s.m_sessionToken));
            }
            // Set whether or not a proxy host is given; the proxy's address and login follow only
            // when there is a host.
            configuration.SetUseProxyIdpAuth(s.m_idpUseHttpsProxy);
            if (!s.m_httpsProxyHost.empty())
            {
                configuration.SetUsingHTTPSProxy(true);
                configuration.SetHTTPSProxyHost(s.m_httpsProxyHost);
                configuration.SetHTTPSProxyPort(static_cast<uint16_t>(s.m_httpsProxyPort));
                configuration.SetHTTPSProxyUser(s.m_httpsProxyUser);
                configuration.SetHTTPSProxyPassword(s.m_httpsProxyPassword);
            }
            return configuration;
        }

        // The sources are tried in order, and 0 means "not named" at each step: the login
        // time-out, then the variable's text, then the default. With 15 and "30" the result is 15
        // seconds; with 0 and "30" it is 30. The time starts to run at this call, so it belongs
        // right before the sign-in.
        IAMSignInDeadline ZEVIamClient::SignInDeadline(uint32_t in_loginTimeoutSeconds, char const* in_pgConnectTimeout,
                                                       uint32_t in_defaultSeconds)
        {
            uint32_t seconds = in_loginTimeoutSeconds;
            if ((0 == seconds) && (nullptr != in_pgConnectTimeout))
            {
                char* end = nullptr;
                long const named = std::strtol(in_pgConnectTimeout, &end, 10);
                // The text must hold a number and nothing after it. "30" qualifies; "30s" stops at
                // the "s", and an empty text leaves end at its start, so both fall back to the
                // default.
                bool const whole = (end != in_pgConnectTimeout) && ('\0' == *end);
                // The upper bound, one day in seconds, also catches overflow: strtol returns
                // LONG_MAX for a number too large, which is rejected here before the cast to 32
                // bits could cut it. Zero and negative numbers give 0 and so the default.
                seconds = (whole && (named > 0) && (named <= 86400)) ? static_cast<uint32_t>(named) : 0;
            }
            if (0 == seconds)
            {
                seconds = in_defaultSeconds;
            }
            return IAMSignInDeadline(std::chrono::seconds(seconds));
        }

        Kiv::Client::ClientConfiguration ZEVIamClient::BuildClientConfiguration(ZEVSettings const& in_settings,
                                                                                IAMSignInDeadline const& in_deadline)
        {
            std::string hostCluster;
            std::string hostRegion;
            // Only the region is used here; hostCluster is filled because the helper returns both
            // labels.
            LabelsOfHost(in_settings.m_server, hostCluster, hostRegion);
            Kiv::Client::ClientConfiguration config;
            // Only the synchronous operations are used: no task threads.
            config.executor = nullptr;
            config.region = in_settings.m_region.empty() ? hostRegion : in_settings.m_region;
            config.endpointOverride = Utf8(in_settings.m_endpointUrl);
            // The default path is converted to the application's character encoding and not to
            // UTF-8, unlike the endpoint above.
            config.caFile = in_settings.m_caFile.empty()
                                ? ZEVProductUtils::GetDefaultCaFile().GetAsAnsiString(kadro_wstring::s_appCharEncoding)
                                : in_settings.m_caFile;
            config.caPath = in_settings.m_caPath;
            if (!in_settings.m_httpsProxyHost.empty())
            {
                config.proxyHost = in_settings.m_httpsProxyHost;
                config.proxyPort = in_settings.m_httpsProxyPort;
                config.proxyUserName = in_settings.m_httpsProxyUser;
                config.proxyPassword = in_settings.m_httpsProxyPassword;
            }
            // The limits are worked out when this runs, so a configuration kept for later would
            // carry more time than is really left. That is why each request builds its own.
            in_deadline.Apply(config);
            return config;
        }

        // Combines two sources without changing either. For user and groups the setting wins and
        // the report fills a gap; for auto-create either one can switch it on. It has to run after
        // the provider has reported, or in_reported is still empty.
        Model::GetClusterCredentialsRequest
        ZEVIamClient::BuildClusterCredentialsRequest(ZEVSettings const& in_settings, ZEVCredentials const& in_reported)
        {
            std::string hostCluster;
            std::string hostRegion;
            LabelsOfHost(in_settings.m_server, hostCluster, hostRegion);
            Model::GetClusterCredentialsRequest request;
            // A cluster id in the settings is needed when the host name is not in the six-label
            // form, such as an alias, because the host then yields no id.
            request.SetClusterIdentifier(in_settings.m_clusterId.empty() ? hostCluster : in_settings.m_clusterId);
            request.SetDbName(in_settings.m_database);
            request.SetDbUser(in_settings.m_dbUser);
            request.SetAutoCreate(in_settings.m_autoCreate);
            std::string const groups = Utf8(in_settings.m_dbGroups);
            if (!groups.empty())
            {
                request.SetDbGroups(Groups(groups, in_settings.m_forceLowercase));
            }
            // What the identity provider or the profile reported fills what the settings left open.
            if (in_settings.m_dbUser.empty() && !in_reported.GetDbUser().empty())
            {
                request.SetDbUser(in_reported.GetDbUser());
            }
            // Tests the settings' text, so the two group lists are never merged: with "dev" in the
            // settings and "ops" reported, only "dev" is requested.
            if (groups.empty() && !in_reported.GetDbGroups().empty())
            {
                // Lowering applies here if either side asks for it, while groups from the settings
                // follow the settings' flag alone.
                request.SetDbGroups(
                    Groups(in_reported.GetDbGroups(), in_settings.m_forceLowercase || in_reported.GetForceLowercase()));
            }
            // Either side can turn auto-create on, but a false setting does not turn off a true
            // one from the provider, because false cannot be told from "not set".
            if (!in_settings.m_autoCreate)
            {
                request.SetAutoCreate(in_reported.GetAutoCreate());
            }
            return request;
        }

        void ZEVIamClient::GetClusterCredentials(Provider const& in_provider)
        {
            if (!in_provider)
            {
                Fail(ZEV_IAM_ERROR_NO_PROVIDER);
            }
            // Built before m_credentials receives the reply, since it reads the user and groups
            // the provider reported. The look-up below adds only host and port, which the request
            // does not use.
            Model::GetClusterCredentialsRequest const request =
                BuildClusterCredentialsRequest(m_settings, m_credentials);
            if (m_settings.m_server.empty())
            {
                // With no server there is no host name to take labels from, so both values must
                // come from the settings. This is where the case that ValidateConnectionAttributes
                // lets through, server and region both empty, is stopped.
                if (m_settings.m_clusterId.empty() || m_settings.m_region.empty())
                {
                    Fail(ZEV_IAM_ERROR_NO_CLUSTER_OR_REGION);
                }
                DescribeCluster(in_provider);
            }
            // Made per call: its limits are what is left of the sign-in's time.
            TalvenorClient const client(in_provider, BuildClientConfiguration(m_settings, m_deadline));
            ProcessClusterCredentialsOutcome(client.GetClusterCredentials(request));
        }

        // Stores the address that the connection then uses in place of the missing server name.
        // The caller has already made sure that the cluster id and region are set.
        void ZEVIamClient::DescribeCluster(Provider const& in_provider)
        {
            Model::DescribeClustersRequest request;
            request.SetClusterIdentifier(m_settings.m_clusterId);
            TalvenorClient const client(in_provider, BuildClientConfiguration(m_settings, m_deadline));
            DescribeClustersOutcome const outcome = client.DescribeClusters(request);
            if (!outcome.IsSuccess())
            {
                ThrowExceptionWithError(outcome.GetError());
            }
            std::vector<Model::Cluster> const& clusters = outcome.GetResult().GetClusters();
            // Must precede front(), which is undefined on an empty list. A successful answer can
            // still list no cluster.
            if (clusters.empty())
            {
                Fail(ZEV_IAM_ERROR_NO_CLUSTER);
            }
            // A reference into outcome, which is a local of this function, so it must not be kept
            // beyond it.
            Model::Endpoint const& endpoint = clusters.front().GetEndpoint();
            // A cluster still being set up may have no address or port yet. The range test also
            // protects the cast below: 70000 would otherwise be cut to 4464 and taken for a real
            // port.
            if (endpoint.GetAddress().empty() || (endpoint.GetPort() <= 0) || (endpoint.GetPort() > 65535))
            {
                Fail(ZEV_IAM_ERROR_NOT_CREATED);
            }
            m_credentials.SetHost(endpoint.GetAddress());
            m_credentials.SetPort(static_cast<uint16_t>(endpoint.GetPort()));
            if ((nullptr != m_log) && (m_log->GetLogLevel() >= LOG_DEBUG))
            {
                m_log->LogDebug(NAMESPACE_NAME, CLASS_NAME, "DescribeCluster", "Cluster endpoint: %s:%d",
                                endpoint.GetAddress().c_str(), endpoint.GetPort());
            }
        }

        // All checks come before the first setter, so m_credentials takes user, password and
        // expiry together or not at all.
        void ZEVIamClient::ProcessClusterCredentialsOutcome(GetClusterCredentialsOutcome const& in_outcome)
        {
            if (!in_outcome.IsSuccess())
            {
                ThrowExceptionWithError(in_outcome.GetError());
            }
            // A reply without its result element, or with a part missing, must not become a
            // connect with an empty user or password, nor a cache entry that never expires.
            Model::GetClusterCredentialsResult const& result = in_outcome.GetResult();
            if (result.GetDbUser().empty())
            {
                Fail(ZEV_IAM_ERROR_NO_USER);
            }
            if (result.GetDbPassword().empty())
            {
                Fail(ZEV_IAM_ERROR_NO_PASSWORD);
            }
            // A date that does not parse and a time at or before the epoch are both refused. Zero
            // in particular stands for "unknown" in ZEVCredentials, so it must not be stored as a
            // real expiry.
            if (!result.GetExpiration().WasParseSuccessful() || (result.GetExpiration().Millis() <= 0))
            {
                Fail(ZEV_IAM_ERROR_NO_EXPIRY);
            }
            // Replaces the user reported by the provider with the one the service returned. The
            // password belongs to that returned user, so the two must be used as a pair even if
            // the name differs from the one requested.
            m_credentials.SetDbUser(result.GetDbUser());
            m_credentials.SetDbPassword(result.GetDbPassword());
            m_credentials.SetExpirationTime(result.GetExpiration().Millis());
        }

        void ZEVIamClient::ThrowExceptionWithError(Kiv::Client::KIVError<TalvenorErrors> const& in_error)
        {
            // The name is put in front only when there is one, so a nameless error does not begin
            // with a stray ": ". A name "ClusterNotFound" and a message "no such cluster" give
            // "ClusterNotFound: no such cluster".
            std::string const text = in_error.GetExceptionName().empty()
                                         ? in_error.GetMessage()
                                         : in_error.GetExceptionName() + ": " + in_error.GetMessage();
            // Decoded explicitly as UTF-8, so that message text outside ASCII reaches the user
            // intact.
            ZEVUtils::ThrowConnectionExceptionWithInfo(kadro_wstring(
                reinterpret_cast<unsigned char const*>(text.data()), static_cast<int>(text.size()), ENC_UTF_8));
        }
    }
}
