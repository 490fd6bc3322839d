// Every request of the management API, from the members lists of its
// operations: empty it writes only its action and version; with every member
// set (in reverse order) it writes each member once, encoded, in the listed
// order; its query string is its body without passwords. The lists below are
// written from the API's operation tables, not from the model's table; the
// generated probe only supplies one setter per member name.

#include "CloudClient/talvenor/model/TalvenorModelProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace TalvenorRequestProperty
{
    // Kinds: S text, I 32-bit integer, B boolean, T timestamp, L list of texts,
    // E:<enumeration>, R:<record> list of records; a trailing "!" marks a password.
    struct Operation
    {
        // Goes into the expected "Action=" pair and is also compared with the probe's operation
        // and the request's own service name, so spelling and letter case must agree in all three
        // places.
        const char* name;
        // Words separated by white space, each a name, a colon and a kind. Their order is the
        // expected writing order and also fixes each member's index, from which ValuesFor derives
        // its number and boolean. An empty text, as for DescribeStorage, parses to no members, and
        // then only action and version are expected.
        const char* members;
    };

    // In the order of the request classes.
    const Operation kOperations[] = {
        {"AcceptReservedNodeExchange", "ReservedNodeId:S TargetReservedNodeOfferingId:S"},
        {"AuthorizeClusterSecurityGroupIngress",
         "ClusterSecurityGroupName:S CIDRIP:S VB3SecurityGroupName:S VB3SecurityGroupOwnerId:S"},
        {"AuthorizeSnapshotAccess", "SnapshotIdentifier:S SnapshotClusterIdentifier:S AccountWithRestoreAccess:S"},
        {"BatchDeleteClusterSnapshots", "Identifiers:R:DeleteClusterSnapshotMessage"},
        {"BatchModifyClusterSnapshots", "SnapshotIdentifierList:L ManualSnapshotRetentionPeriod:I Force:B"},
        {"CancelResize", "ClusterIdentifier:S"},
        {"CopyClusterSnapshot",
         "SourceSnapshotIdentifier:S SourceSnapshotClusterIdentifier:S TargetSnapshotIdentifier:S "
         "ManualSnapshotRetentionPeriod:I"},
        {"CreateCluster",
         "DBName:S ClusterIdentifier:S ClusterType:S NodeType:S MasterUsername:S MasterUserPassword:S! "
         "ClusterSecurityGroups:L VpcSecurityGroupIds:L ClusterSubnetGroupName:S AvailabilityZone:S "
         "PreferredMaintenanceWindow:S ClusterParameterGroupName:S AutomatedSnapshotRetentionPeriod:I "
         "ManualSnapshotRetentionPeriod:I Port:I ClusterVersion:S AllowVersionUpgrade:B NumberOfNodes:I "
         "PubliclyAccessible:B Encrypted:B HsmClientCertificateIdentifier:S HsmConfigurationIdentifier:S Stayip:S "
         "Tags:R:Tag WkqKeyId:S EnhancedVpcRouting:B AdditionalInfo:S IamRoles:L MaintenanceTrackName:S "
         "SnapshotScheduleIdentifier:S"},
        {"CreateClusterParameterGroup", "ParameterGroupName:S ParameterGroupFamily:S Description:S Tags:R:Tag"},
        {"CreateClusterSecurityGroup", "ClusterSecurityGroupName:S Description:S Tags:R:Tag"},
        {"CreateClusterSnapshot",
         "SnapshotIdentifier:S ClusterIdentifier:S ManualSnapshotRetentionPeriod:I Tags:R:Tag"},
        {"CreateClusterSubnetGroup", "ClusterSubnetGroupName:S Description:S SubnetIds:L Tags:R:Tag"},
        {"CreateEventSubscription",
         "SubscriptionName:S JfpTopicZid:S SourceType:S SourceIds:L EventCategories:L Severity:S Enabled:B Tags:R:Tag"},
        {"CreateHsmClientCertificate", "HsmClientCertificateIdentifier:S Tags:R:Tag"},
        {"CreateHsmConfiguration",
         "HsmConfigurationIdentifier:S Description:S HsmIpAddress:S HsmPartitionName:S HsmPartitionPassword:S! "
         "HsmServerPublicCertificate:S Tags:R:Tag"},
        {"CreateSnapshotCopyGrant", "SnapshotCopyGrantName:S WkqKeyId:S Tags:R:Tag"},
        {"CreateSnapshotSchedule",
         "ScheduleDefinitions:L ScheduleIdentifier:S ScheduleDescription:S Tags:R:Tag DryRun:B NextInvocations:I"},
        {"CreateTags", "ResourceName:S Tags:R:Tag"},
        {"DeleteCluster", "ClusterIdentifier:S SkipFinalClusterSnapshot:B FinalClusterSnapshotIdentifier:S "
                          "FinalClusterSnapshotRetentionPeriod:I"},
        {"DeleteClusterParameterGroup", "ParameterGroupName:S"},
        {"DeleteClusterSecurityGroup", "ClusterSecurityGroupName:S"},
        {"DeleteClusterSnapshot", "SnapshotIdentifier:S SnapshotClusterIdentifier:S"},
        {"DeleteClusterSubnetGroup", "ClusterSubnetGroupName:S"},
        {"DeleteEventSubscription", "SubscriptionName:S"},
        {"DeleteHsmClientCertificate", "HsmClientCertificateIdentifier:S"},
        {"DeleteHsmConfiguration", "HsmConfigurationIdentifier:S"},
        {"DeleteSnapshotCopyGrant", "SnapshotCopyGrantName:S"},
        {"DeleteSnapshotSchedule", "ScheduleIdentifier:S"},
        {"DeleteTags", "ResourceName:S TagKeys:L"},
        {"DescribeAccountAttributes", "AttributeNames:L"},
        {"DescribeClusterDbRevisions", "ClusterIdentifier:S MaxRecords:I Marker:S"},
        {"DescribeClusterParameterGroups", "ParameterGroupName:S MaxRecords:I Marker:S TagKeys:L TagValues:L"},
        {"DescribeClusterParameters", "ParameterGroupName:S Source:S MaxRecords:I Marker:S"},
        {"DescribeClusterSecurityGroups", "ClusterSecurityGroupName:S MaxRecords:I Marker:S TagKeys:L TagValues:L"},
        {"DescribeClusterSnapshots",
         "ClusterIdentifier:S SnapshotIdentifier:S SnapshotType:S StartTime:T EndTime:T MaxRecords:I Marker:S "
         "OwnerAccount:S TagKeys:L TagValues:L ClusterExists:B SortingEntities:R:SnapshotSortingEntity"},
        {"DescribeClusterSubnetGroups", "ClusterSubnetGroupName:S MaxRecords:I Marker:S TagKeys:L TagValues:L"},
        {"DescribeClusterTracks", "MaintenanceTrackName:S MaxRecords:I Marker:S"},
        {"DescribeClusterVersions", "ClusterVersion:S ClusterParameterGroupFamily:S MaxRecords:I Marker:S"},
        {"DescribeClusters", "ClusterIdentifier:S MaxRecords:I Marker:S TagKeys:L TagValues:L"},
        {"DescribeDefaultClusterParameters", "ParameterGroupFamily:S MaxRecords:I Marker:S"},
        {"DescribeEventCategories", "SourceType:S"},
        {"DescribeEventSubscriptions", "SubscriptionName:S MaxRecords:I Marker:S TagKeys:L TagValues:L"},
        {"DescribeEvents",
         "SourceIdentifier:S SourceType:E:SourceType StartTime:T EndTime:T Duration:I MaxRecords:I Marker:S"},
        {"DescribeHsmClientCertificates",
         "HsmClientCertificateIdentifier:S MaxRecords:I Marker:S TagKeys:L TagValues:L"},
        {"DescribeHsmConfigurations", "HsmConfigurationIdentifier:S MaxRecords:I Marker:S TagKeys:L TagValues:L"},
        {"DescribeLoggingStatus", "ClusterIdentifier:S"},
        {"DescribeOrderableClusterOptions", "ClusterVersion:S NodeType:S MaxRecords:I Marker:S"},
        {"DescribeReservedNodeOfferings", "ReservedNodeOfferingId:S MaxRecords:I Marker:S"},
        {"DescribeReservedNodes", "ReservedNodeId:S MaxRecords:I Marker:S"},
        {"DescribeResize", "ClusterIdentifier:S"},
        {"DescribeSnapshotCopyGrants", "SnapshotCopyGrantName:S MaxRecords:I Marker:S TagKeys:L TagValues:L"},
        {"DescribeSnapshotSchedules",
         "ClusterIdentifier:S ScheduleIdentifier:S TagKeys:L TagValues:L Marker:S MaxRecords:I"},
        {"DescribeStorage", ""},
        {"DescribeTableRestoreStatus", "ClusterIdentifier:S TableRestoreRequestId:S MaxRecords:I Marker:S"},
        {"DescribeTags", "ResourceName:S ResourceType:S MaxRecords:I Marker:S TagKeys:L TagValues:L"},
        {"DisableLogging", "ClusterIdentifier:S"},
        {"DisableSnapshotCopy", "ClusterIdentifier:S"},
        {"EnableLogging", "ClusterIdentifier:S BucketName:S Q9KeyPrefix:S"},
        {"EnableSnapshotCopy", "ClusterIdentifier:S DestinationRegion:S RetentionPeriod:I SnapshotCopyGrantName:S "
                               "ManualSnapshotRetentionPeriod:I"},
        {"GetClusterCredentials", "DbUser:S DbName:S ClusterIdentifier:S DurationSeconds:I AutoCreate:B DbGroups:L"},
        {"GetReservedNodeExchangeOfferings", "ReservedNodeId:S MaxRecords:I Marker:S"},
        {"ModifyCluster",
         "ClusterIdentifier:S ClusterType:S NodeType:S NumberOfNodes:I ClusterSecurityGroups:L VpcSecurityGroupIds:L "
         "MasterUserPassword:S! ClusterParameterGroupName:S AutomatedSnapshotRetentionPeriod:I "
         "ManualSnapshotRetentionPeriod:I PreferredMaintenanceWindow:S ClusterVersion:S AllowVersionUpgrade:B "
         "HsmClientCertificateIdentifier:S HsmConfigurationIdentifier:S NewClusterIdentifier:S PubliclyAccessible:B "
         "Stayip:S EnhancedVpcRouting:B MaintenanceTrackName:S Encrypted:B WkqKeyId:S"},
        {"ModifyClusterDbRevision", "ClusterIdentifier:S RevisionTarget:S"},
        {"ModifyClusterIamRoles", "ClusterIdentifier:S AddIamRoles:L RemoveIamRoles:L"},
        {"ModifyClusterMaintenance",
         "ClusterIdentifier:S DeferMaintenance:B DeferMaintenanceIdentifier:S DeferMaintenanceStartTime:T "
         "DeferMaintenanceEndTime:T DeferMaintenanceDuration:I"},
        {"ModifyClusterParameterGroup", "ParameterGroupName:S Parameters:R:Parameter"},
        {"ModifyClusterSnapshot", "SnapshotIdentifier:S ManualSnapshotRetentionPeriod:I Force:B"},
        {"ModifyClusterSnapshotSchedule", "ClusterIdentifier:S ScheduleIdentifier:S DisassociateSchedule:B"},
        {"ModifyClusterSubnetGroup", "ClusterSubnetGroupName:S Description:S SubnetIds:L"},
        {"ModifyEventSubscription",
         "SubscriptionName:S JfpTopicZid:S SourceType:S SourceIds:L EventCategories:L Severity:S Enabled:B"},
        {"ModifySnapshotCopyRetentionPeriod", "ClusterIdentifier:S RetentionPeriod:I Manual:B"},
        {"ModifySnapshotSchedule", "ScheduleIdentifier:S ScheduleDefinitions:L"},
        {"PurchaseReservedNodeOffering", "ReservedNodeOfferingId:S NodeCount:I"},
        {"RebootCluster", "ClusterIdentifier:S"},
        {"ResetClusterParameterGroup", "ParameterGroupName:S ResetAllParameters:B Parameters:R:Parameter"},
        {"ResizeCluster", "ClusterIdentifier:S ClusterType:S NodeType:S NumberOfNodes:I Classic:B"},
        {"RestoreFromClusterSnapshot",
         "ClusterIdentifier:S SnapshotIdentifier:S SnapshotClusterIdentifier:S Port:I AvailabilityZone:S "
         "AllowVersionUpgrade:B ClusterSubnetGroupName:S PubliclyAccessible:B OwnerAccount:S "
         "HsmClientCertificateIdentifier:S HsmConfigurationIdentifier:S Stayip:S ClusterParameterGroupName:S "
         "ClusterSecurityGroups:L VpcSecurityGroupIds:L PreferredMaintenanceWindow:S "
         "AutomatedSnapshotRetentionPeriod:I ManualSnapshotRetentionPeriod:I WkqKeyId:S NodeType:S "
         "EnhancedVpcRouting:B AdditionalInfo:S IamRoles:L MaintenanceTrackName:S SnapshotScheduleIdentifier:S"},
        {"RestoreTableFromClusterSnapshot",
         "ClusterIdentifier:S SnapshotIdentifier:S SourceDatabaseName:S SourceSchemaName:S SourceTableName:S "
         "TargetDatabaseName:S TargetSchemaName:S NewTableName:S"},
        {"RevokeClusterSecurityGroupIngress",
         "ClusterSecurityGroupName:S CIDRIP:S VB3SecurityGroupName:S VB3SecurityGroupOwnerId:S"},
        {"RevokeSnapshotAccess", "SnapshotIdentifier:S SnapshotClusterIdentifier:S AccountWithRestoreAccess:S"},
        {"RotateEncryptionKey", "ClusterIdentifier:S"},
    };

    // The members of the records requests carry, in their writing order.
    const std::map<std::string, std::string> kRecords = {
        {"Tag", "Key:S Value:S"},
        {"DeleteClusterSnapshotMessage", "SnapshotIdentifier:S SnapshotClusterIdentifier:S"},
        {"SnapshotSortingEntity", "Attribute:E:SnapshotAttributeToSortBy SortOrder:E:SortByOrder"},
        {"Parameter", "ParameterName:S ParameterValue:S Description:S Source:S DataType:S AllowedValues:S "
                      "ApplyType:E:ParameterApplyType IsModifiable:B MinimumEngineVersion:S"},
    };

    // The wire name of value 2 of each enumeration.
    const std::map<std::string, std::string> kSecondName = {{"SourceType", "cluster-parameter-group"},
                                                            {"SnapshotAttributeToSortBy", "TOTAL_SIZE"},
                                                            {"SortByOrder", "DESC"},
                                                            {"ParameterApplyType", "dynamic"}};

    // One parsed word of a members list. The same type serves the members of a request and the
    // fields of the records in kRecords.
    struct Member
    {
        std::string name;
        // One letter. Expected handles L and R itself and leaves the other letters to ScalarText.
        std::string kind;
        // The key into kSecondName for kind E and into kRecords for kind R; empty for the other
        // kinds.
        std::string type;
        // A secret member is expected in the body but must be absent from the query string.
        bool secret = false;
    };

    // Cuts a members list into its parts, keeping the listed order. "MasterUserPassword:S!" gives
    // that name, kind S, no type and the secret flag; "Tags:R:Tag" gives name Tags, kind R and
    // type Tag.
    inline std::vector<Member> ParseMembers(const std::string& in_text)
    {
        std::vector<Member> members;
        std::istringstream words(in_text);
        std::string word;
        while (words >> word)
        {
            Member member;
            // Extraction with >> never yields an empty word, so back() has a character to look at.
            // The mark comes off before the word is cut, so it cannot end up in a type that is
            // later used as a map key.
            if (word.back() == '!')
            {
                member.secret = true;
                word.pop_back();
            }
            // The first colon ends the name, and the kind and type are found by their distance
            // from it, so each word in the lists must have one.
            const std::size_t colon = word.find(':');
            member.name = word.substr(0, colon);
            member.kind = word.substr(colon + 1, 1);
            // Only a word that goes on after its kind letter has a type. "Tags:R:Tag" has its
            // colon at 4 and size 10, so the type starts at 7; "Port:I" has size 6, which is not
            // above 6, and its type stays empty.
            if (word.size() > colon + 2)
            {
                member.type = word.substr(colon + 3);
            }
            members.push_back(member);
        }
        return members;
    }

    // The test's own encoder: unreserved bytes stay, every other byte is %XX.
    inline std::string Encode(const std::string& in_text)
    {
        std::string out;
        // The byte must be unsigned: where char is signed, 0xC3 would be negative, fail to print
        // as two hex digits and be cut off in the small buffer below.
        for (unsigned char c : in_text)
        {
            // Plain range checks keep the result independent of the locale. A space is not in the
            // set, so it is expected as %20 and not as a plus sign, while a real plus sign becomes
            // %2B.
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.' || c == '~')
            {
                out += static_cast<char>(c);
            }
            else
            {
                // Room for the percent sign, two hex digits and the terminating zero.
                char hex[4];
                std::snprintf(hex, sizeof(hex), "%%%02X", c);
                out += hex;
            }
        }
        return out;
    }

    // Used twice: parsed into the value given to the setter, and encoded as the text expected
    // back. The request must therefore format the time in this same form; the colons arrive as
    // %3A, giving 2019-01-02T03%3A04%3A05Z.
    const char* const kTime = "2019-01-02T03:04:05Z";

    // Builds the sample values for one member from its name and index alone. The test calls it
    // once for the expected text and again for the setter, and the two agree because nothing else
    // enters the result.
    inline Kiv::Talvenor::Model::Probe::Values ValuesFor(const Member& in_member, int in_index)
    {
        Kiv::Talvenor::Model::Probe::Values values;
        // The member's name makes the text differ between members, so two swapped members show up.
        // The other characters all need encoding: for DBName the expected text is
        // v%20DBName%26%3D%2F%C3%A9%2B.
        values.text = "v " + in_member.name + "&=/\xC3\xA9+";
        // Gives each index its own number: 7 at index 0, -93 at 1, -193 at 2. In DescribeEvents,
        // Duration at index 4 gets -393 and MaxRecords at 5 gets -493, so a mix-up of the two is
        // seen, and negative numbers are covered as well.
        values.int32 = 7 - 100 * in_index;
        // Odd indexes get false, which must still be written because the member was set.
        // DeferMaintenance, at index 1 of ModifyClusterMaintenance, is expected as
        // "DeferMaintenance=false".
        values.boolean = in_index % 2 == 0;
        values.time = Kiv::Utils::DateTime(kTime, Kiv::Utils::DateFormat::ISO_8601);
        // Must stay in step with kSecondName, which holds the names for this value only.
        values.enumValue = 2;
        return values;
    }

    /// One scalar's text after "=", from the sample values.
    inline std::string ScalarText(const Member& in_member, const Kiv::Talvenor::Model::Probe::Values& in_values)
    {
        // Kinds L and R do not belong here: Expected takes them first, and the records in kRecords
        // hold scalar fields only.
        switch (in_member.kind[0])
        {
        case 'S':
            return Encode(in_values.text);
        case 'I':
            return std::to_string(in_values.int32);
        case 'B':
            return in_values.boolean ? "true" : "false";
        case 'T':
            // Starts from the constant text and not from the DateTime in the values, so the
            // expectation does not depend on the library's own formatting.
            return Encode(kTime);
        case 'E':
            // The names in the map consist of letters, hyphens and underscores, which encoding
            // leaves alone, so they are used as they are. at() throws for an enumeration that has
            // no entry, so a new one needs its name added there.
            return kSecondName.at(in_member.type);
        default:
            // Reports a mistyped kind in the lists without ending the test; the empty text lets
            // the comparison go on and fail as well.
            ADD_FAILURE() << "no scalar kind " << in_member.kind;
            return "";
        }
    }

    // Builds everything one member adds to the body. Each pair ends with "&", so pieces can be
    // joined without separators and the version can follow directly.
    inline std::string Expected(const Member& in_member, const Kiv::Talvenor::Model::Probe::Values& in_values)
    {
        // A list is expected as two items numbered from 1, whose texts are the sample text with 1
        // and 2 appended. For SubnetIds the names are SubnetIds.member.1 and SubnetIds.member.2,
        // so swapped items would be noticed.
        if (in_member.kind == "L")
        {
            return in_member.name + ".member.1=" + Encode(in_values.text + "1") + "&" + in_member.name +
                   ".member.2=" + Encode(in_values.text + "2") + "&";
        }
        if (in_member.kind == "R")
        {
            std::string text;
            for (int item = 1; item <= 2; ++item)
            {
                // The fields take the values of the member that holds the record, not values of
                // their own. For Tags, both Key and Value of both items carry the text built from
                // "Tags", and the pairs run from Tags.member.1.Key to Tags.member.2.Value.
                for (const Member& field : ParseMembers(kRecords.at(in_member.type)))
                {
                    text += in_member.name + ".member." + std::to_string(item) + "." + field.name + "=" +
                            ScalarText(field, in_values) + "&";
                }
            }
            return text;
        }
        return in_member.name + "=" + ScalarText(in_member, in_values) + "&";
    }

    // The tests stand in the helpers' namespace: test files share translation units.

    TEST(TalvenorRequestPropertyTest, EveryRequestWritesEveryMemberOnceEncodedInItsOrder)
    {
        const std::vector<Kiv::Talvenor::Model::Probe::RequestProbe> probes = Kiv::Talvenor::Model::Probe::Requests();
        const std::size_t operationCount = sizeof(kOperations) / sizeof(kOperations[0]);
        // Operations and probes are paired by index, so a count that differs must stop the test
        // before the loop reads past the end of the probes.
        ASSERT_EQ(operationCount, probes.size());
        // Compared as a whole collection below, so a missing header, another value or an
        // additional header fails the test.
        const Kiv::Http::HeaderValueCollection headers{{"content-type", "application/x-www-form-urlencoded"},
                                                       {"x-vqr-api-version", "2012-12-01"}};
        for (std::size_t i = 0; i < operationCount; ++i)
        {
            const Operation& operation = kOperations[i];
            const Kiv::Talvenor::Model::Probe::RequestProbe& probe = probes[i];
            // Adds the operation's name to each failure message of this round, as the assertions
            // are shared by all operations.
            SCOPED_TRACE(operation.name);
            // Guards the pairing by index: if the two orders drift apart, the checks that follow
            // would compare one operation's list with another's request. This compares the
            // characters, not the pointers.
            ASSERT_STREQ(operation.name, probe.operation);
            const std::string action = std::string("Action=") + operation.name + "&";
            // Stands last in body and query and has no "&" after it, unlike the action and the
            // member pieces.
            const std::string version = "Version=2012-12-01";

            std::unique_ptr<Kiv::VelmarSerializableWebServiceRequest> request = probe.make();
            EXPECT_STREQ(operation.name, request->GetServiceRequestName());
            EXPECT_EQ(headers, request->GetHeaders());
            // Checked before any setter runs: an unset member must leave no trace, not even an
            // empty value. For CancelResize the body is "Action=CancelResize&Version=2012-12-01".
            EXPECT_EQ(action + version, request->SerializePayload());

            const std::vector<Member> members = ParseMembers(operation.members);
            // Equal counts, together with the lookup of each listed name further down, mean that
            // the request has no member outside the list. A fatal check, because the texts built
            // next would be wrong anyway.
            ASSERT_EQ(members.size(), probe.setters.size()) << "the request has members its operation does not list";
            std::string expected = action;
            // The question mark is part of what GetQueryString returns, so the expectation starts
            // with it.
            std::string expectedQuery = "?" + action;
            for (int m = 0; m < static_cast<int>(members.size()); ++m)
            {
                const std::string piece = Expected(members[m], ValuesFor(members[m], m));
                expected += piece;
                // Only the query leaves the secret out. The index still counts it, so the members
                // after it keep the same numbers and booleans in both texts.
                expectedQuery += members[m].secret ? "" : piece;
            }
            expected += version;
            expectedQuery += version;
            // Setting from last to first shows that the writing order is the listed one and does
            // not follow the order of the setter calls. For an operation without members the start
            // value is -1 and the loop does not run.
            for (int m = static_cast<int>(members.size()) - 1; m >= 0; --m)
            {
                auto setter = probe.setters.find(members[m].name);
                // Must be fatal, since the next statement goes through the iterator, which an
                // unknown name leaves at the end.
                ASSERT_NE(probe.setters.end(), setter) << "no member " << members[m].name;
                setter->second(*request, ValuesFor(members[m], m));
            }
            EXPECT_EQ(expected, request->SerializePayload());
            // Serialising changes nothing.
            EXPECT_EQ(expected, request->SerializePayload());
            // Starts with a query of its own, which is missing from the expected text: the request
            // has to replace an existing query, not append to it.
            Kiv::Http::URI uri("https://example/?stale=1");
            request->PutToPresignedUrl(uri);
            EXPECT_EQ(expectedQuery, uri.GetQueryString());
        }
    }
}
