// Every result of the management API, read from replies this test writes from
// the results' and records' member lists (written from the API's tables, not
// from the model's table): full values in declaration order, bad numbers and
// dates in reverse order, and empty elements and containers; each reply once
// with the result element under the response root and once as the root. The
// generated probe reads a result into one line of text; the test builds the
// line it expects from its own lists.

#include "CloudClient/talvenor/model/TalvenorModelProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace TalvenorResultProperty
{
    // Kinds: S text, I 32-bit, L 64-bit, D double, B boolean, T timestamp,
    // E:<enumeration>, R:<record>, LS:<item> texts, LT:<item> timestamps,
    // LR:<record>:<item> records.
    const std::map<std::string, std::string> kRecords = {
        {"Tag", "Key:S Value:S"},
        {"VpcSecurityGroupMembership", "VpcSecurityGroupId:S Status:S"},
        {"RecurringCharge", "RecurringChargeAmount:D RecurringChargeFrequency:S"},
        {"IPRange", "Status:S CIDRIP:S Tags:LR:Tag:Tag"},
        {"RevisionTarget", "DatabaseRevision:S Description:S DatabaseRevisionReleaseDate:T"},
        {"SnapshotErrorMessage", "SnapshotIdentifier:S SnapshotClusterIdentifier:S FailureCode:S FailureReason:S"},
        {"SupportedPlatform", "Name:S"},
        {"AvailabilityZone", "Name:S SupportedPlatforms:LR:SupportedPlatform:SupportedPlatform"},
        {"Subnet", "SubnetIdentifier:S SubnetAvailabilityZone:R:AvailabilityZone SubnetStatus:S"},
        {"Parameter", "ParameterName:S ParameterValue:S Description:S Source:S DataType:S AllowedValues:S "
                      "ApplyType:E:ParameterApplyType IsModifiable:B MinimumEngineVersion:S"},
        {"SupportedOperation", "OperationName:S"},
        {"UpdateTarget",
         "MaintenanceTrackName:S DatabaseVersion:S SupportedOperations:LR:SupportedOperation:SupportedOperation"},
        {"MaintenanceTrack", "MaintenanceTrackName:S DatabaseVersion:S UpdateTargets:LR:UpdateTarget:UpdateTarget"},
        {"OrderableClusterOption",
         "ClusterVersion:S ClusterType:S NodeType:S AvailabilityZones:LR:AvailabilityZone:AvailabilityZone"},
        {"ReservedNodeOffering",
         "ReservedNodeOfferingId:S NodeType:S Duration:I FixedPrice:D UsagePrice:D CurrencyCode:S OfferingType:S "
         "RecurringCharges:LR:RecurringCharge:RecurringCharge ReservedNodeOfferingType:E:ReservedNodeOfferingType"},
        {"TableRestoreStatus",
         "TableRestoreRequestId:S Status:E:TableRestoreStatusType Message:S RequestTime:T ProgressInMegaBytes:L "
         "TotalDataInMegaBytes:L ClusterIdentifier:S SnapshotIdentifier:S SourceDatabaseName:S SourceSchemaName:S "
         "SourceTableName:S TargetDatabaseName:S TargetSchemaName:S NewTableName:S"},
        {"SnapshotSchedule",
         "ScheduleDefinitions:LS:ScheduleDefinition ScheduleIdentifier:S ScheduleDescription:S Tags:LR:Tag:Tag "
         "NextInvocations:LT:SnapshotTime AssociatedClusterCount:I "
         "AssociatedClusters:LR:ClusterAssociatedToSchedule:ClusterAssociatedToSchedule"},
        {"TaggedResource", "Tag:R:Tag ResourceName:S ResourceType:S"},
        {"ClusterAssociatedToSchedule", "ClusterIdentifier:S ScheduleAssociationState:E:ScheduleState"},
        {"Endpoint", "Address:S Port:I"},
        {"PendingModifiedValues",
         "MasterUserPassword:S NodeType:S NumberOfNodes:I ClusterType:S ClusterVersion:S "
         "AutomatedSnapshotRetentionPeriod:I ClusterIdentifier:S PubliclyAccessible:B EnhancedVpcRouting:B "
         "MaintenanceTrackName:S EncryptionType:S"},
        {"RestoreStatus",
         "Status:S CurrentRestoreRateInMegaBytesPerSecond:D SnapshotSizeInMegaBytes:L ProgressInMegaBytes:L "
         "ElapsedTimeInSeconds:L EstimatedTimeToCompletionInSeconds:L"},
        {"DataTransferProgress",
         "Status:S CurrentRateInMegaBytesPerSecond:D TotalDataInMegaBytes:L DataTransferredInMegaBytes:L "
         "EstimatedTimeToCompletionInSeconds:L ElapsedTimeInSeconds:L"},
        {"HsmStatus", "HsmClientCertificateIdentifier:S HsmConfigurationIdentifier:S Status:S"},
        {"ClusterSnapshotCopyStatus",
         "DestinationRegion:S RetentionPeriod:L ManualSnapshotRetentionPeriod:I SnapshotCopyGrantName:S"},
        {"StayipStatus", "Stayip:S Status:S"},
        {"ResizeInfo", "ResizeType:S AllowCancelResize:B"},
        {"ClusterSecurityGroupMembership", "ClusterSecurityGroupName:S Status:S"},
        {"ClusterParameterGroupStatus",
         "ParameterGroupName:S ParameterApplyStatus:S ClusterParameterStatusList:LR:ClusterParameterStatus:member"},
        {"ClusterParameterStatus", "ParameterName:S ParameterApplyStatus:S ParameterApplyErrorDescription:S"},
        {"ClusterNode", "NodeRole:S PrivateIPAddress:S PublicIPAddress:S"},
        {"ClusterIamRole", "IamRoleZid:S ApplyStatus:S"},
        {"DeferredMaintenanceWindow",
         "DeferMaintenanceIdentifier:S DeferMaintenanceStartTime:T DeferMaintenanceEndTime:T"},
        {"Cluster",
         "ClusterIdentifier:S NodeType:S ClusterStatus:S ModifyStatus:S MasterUsername:S DBName:S Endpoint:R:Endpoint "
         "ClusterCreateTime:T AutomatedSnapshotRetentionPeriod:I ManualSnapshotRetentionPeriod:I "
         "ClusterSecurityGroups:LR:ClusterSecurityGroupMembership:ClusterSecurityGroup "
         "VpcSecurityGroups:LR:VpcSecurityGroupMembership:VpcSecurityGroup "
         "ClusterParameterGroups:LR:ClusterParameterGroupStatus:ClusterParameterGroup ClusterSubnetGroupName:S VpcId:S "
         "AvailabilityZone:S PreferredMaintenanceWindow:S PendingModifiedValues:R:PendingModifiedValues "
         "ClusterVersion:S AllowVersionUpgrade:B NumberOfNodes:I PubliclyAccessible:B Encrypted:B "
         "RestoreStatus:R:RestoreStatus DataTransferProgress:R:DataTransferProgress HsmStatus:R:HsmStatus "
         "ClusterSnapshotCopyStatus:R:ClusterSnapshotCopyStatus ClusterPublicKey:S ClusterNodes:LR:ClusterNode:member "
         "StayipStatus:R:StayipStatus ClusterRevisionNumber:S Tags:LR:Tag:Tag WkqKeyId:S EnhancedVpcRouting:B "
         "IamRoles:LR:ClusterIamRole:ClusterIamRole PendingActions:LS:member MaintenanceTrackName:S "
         "ElasticResizeNumberOfNodeOptions:S "
         "DeferredMaintenanceWindows:LR:DeferredMaintenanceWindow:DeferredMaintenanceWindow "
         "SnapshotScheduleIdentifier:S SnapshotScheduleState:E:ScheduleState ResizeInfo:R:ResizeInfo"},
        {"ClusterDbRevision", "ClusterIdentifier:S CurrentDatabaseRevision:S DatabaseRevisionReleaseDate:T "
                              "RevisionTargets:LR:RevisionTarget:RevisionTarget"},
        {"ClusterVersion", "ClusterVersion:S ClusterParameterGroupFamily:S Description:S"},
        {"AccountWithRestoreAccess", "AccountId:S AccountAlias:S"},
        {"Snapshot",
         "SnapshotIdentifier:S ClusterIdentifier:S SnapshotCreateTime:T Status:S Port:I AvailabilityZone:S "
         "ClusterCreateTime:T MasterUsername:S ClusterVersion:S SnapshotType:S NodeType:S NumberOfNodes:I DBName:S "
         "VpcId:S Encrypted:B WkqKeyId:S EncryptedWithHSM:B "
         "AccountsWithRestoreAccess:LR:AccountWithRestoreAccess:AccountWithRestoreAccess OwnerAccount:S "
         "TotalBackupSizeInMegaBytes:D ActualIncrementalBackupSizeInMegaBytes:D BackupProgressInMegaBytes:D "
         "CurrentBackupRateInMegaBytesPerSecond:D EstimatedSecondsToCompletion:L ElapsedTimeInSeconds:L "
         "SourceRegion:S Tags:LR:Tag:Tag RestorableNodeTypes:LS:NodeType EnhancedVpcRouting:B MaintenanceTrackName:S "
         "ManualSnapshotRetentionPeriod:I ManualSnapshotRemainingDays:I SnapshotRetentionStartTime:T"},
        {"ReservedNode",
         "ReservedNodeId:S ReservedNodeOfferingId:S NodeType:S StartTime:T Duration:I FixedPrice:D UsagePrice:D "
         "CurrencyCode:S NodeCount:I State:S OfferingType:S RecurringCharges:LR:RecurringCharge:RecurringCharge "
         "ReservedNodeOfferingType:E:ReservedNodeOfferingType"},
        {"AttributeValueTarget", "AttributeValue:S"},
        {"AccountAttribute", "AttributeName:S AttributeValues:LR:AttributeValueTarget:AttributeValueTarget"},
        {"VB3SecurityGroup", "Status:S VB3SecurityGroupName:S VB3SecurityGroupOwnerId:S Tags:LR:Tag:Tag"},
        {"ClusterSecurityGroup",
         "ClusterSecurityGroupName:S Description:S VB3SecurityGroups:LR:VB3SecurityGroup:VB3SecurityGroup "
         "IPRanges:LR:IPRange:IPRange Tags:LR:Tag:Tag"},
        {"ClusterParameterGroup", "ParameterGroupName:S ParameterGroupFamily:S Description:S Tags:LR:Tag:Tag"},
        {"DefaultClusterParameters", "ParameterGroupFamily:S Marker:S Parameters:LR:Parameter:Parameter"},
        {"ClusterSubnetGroup",
         "ClusterSubnetGroupName:S Description:S VpcId:S SubnetGroupStatus:S Subnets:LR:Subnet:Subnet Tags:LR:Tag:Tag"},
        {"EventSubscription",
         "CustomerKivId:S CustSubscriptionId:S JfpTopicZid:S Status:S SubscriptionCreationTime:T SourceType:S "
         "SourceIdsList:LS:SourceId EventCategoriesList:LS:EventCategory Severity:S Enabled:B Tags:LR:Tag:Tag"},
        {"HsmClientCertificate", "HsmClientCertificateIdentifier:S HsmClientCertificatePublicKey:S Tags:LR:Tag:Tag"},
        {"HsmConfiguration",
         "HsmConfigurationIdentifier:S Description:S HsmIpAddress:S HsmPartitionName:S Tags:LR:Tag:Tag"},
        {"SnapshotCopyGrant", "SnapshotCopyGrantName:S WkqKeyId:S Tags:LR:Tag:Tag"},
        {"Event",
         "SourceIdentifier:S SourceType:E:SourceType Message:S EventCategories:LS:EventCategory Severity:S Date:T "
         "EventId:S"},
        {"EventInfoMap", "EventId:S EventCategories:LS:EventCategory EventDescription:S Severity:S"},
        {"EventCategoriesMap", "SourceType:S Events:LR:EventInfoMap:EventInfoMap"},
    };

    // Shared by CancelResize and DescribeResize, whose replies are checked against the same
    // members. A change here changes the expectation for both.
    const char* const kResize =
        "TargetNodeType:S TargetNumberOfNodes:I TargetClusterType:S Status:S ImportTablesCompleted:LS:member "
        "ImportTablesInProgress:LS:member ImportTablesNotStarted:LS:member AvgResizeRateInMegaBytesPerSecond:D "
        "TotalResizeDataInMegaBytes:L ProgressInMegaBytes:L ElapsedTimeInSeconds:L "
        "EstimatedTimeToCompletionInSeconds:L ResizeType:S Message:S TargetEncryptionType:S";
    // Shared by DescribeLoggingStatus, DisableLogging and EnableLogging. Its two timestamps also
    // take part in the adjustment for unset times at the end of the test.
    const char* const kLogging = "LoggingEnabled:B BucketName:S Q9KeyPrefix:S LastSuccessfulDeliveryTime:T "
                                 "LastFailureTime:T LastFailureMessage:S";
    // Shared by CreateSnapshotSchedule and ModifySnapshotSchedule, where the schedule's members
    // stand directly in the result element. The SnapshotSchedule record lists the same members for
    // use inside DescribeSnapshotSchedules, so a change to one list usually belongs in the other
    // too.
    const char* const kSchedule =
        "ScheduleDefinitions:LS:ScheduleDefinition ScheduleIdentifier:S ScheduleDescription:S Tags:LR:Tag:Tag "
        "NextInvocations:LT:SnapshotTime AssociatedClusterCount:I "
        "AssociatedClusters:LR:ClusterAssociatedToSchedule:ClusterAssociatedToSchedule";
    // Shared by the batch delete and the batch modify operation.
    const char* const kBatch = "Resources:LS:String Errors:LR:SnapshotErrorMessage:SnapshotErrorMessage";

    // The results, in the order of the operations.
    const std::vector<std::pair<std::string, std::string>> kResults = {
        {"AcceptReservedNodeExchange", "ExchangedReservedNode:R:ReservedNode"},
        {"AuthorizeClusterSecurityGroupIngress", "ClusterSecurityGroup:R:ClusterSecurityGroup"},
        {"AuthorizeSnapshotAccess", "Snapshot:R:Snapshot"},
        {"BatchDeleteClusterSnapshots", kBatch},
        {"BatchModifyClusterSnapshots", kBatch},
        {"CancelResize", kResize},
        {"CopyClusterSnapshot", "Snapshot:R:Snapshot"},
        {"CreateCluster", "Cluster:R:Cluster"},
        {"CreateClusterParameterGroup", "ClusterParameterGroup:R:ClusterParameterGroup"},
        {"CreateClusterSecurityGroup", "ClusterSecurityGroup:R:ClusterSecurityGroup"},
        {"CreateClusterSnapshot", "Snapshot:R:Snapshot"},
        {"CreateClusterSubnetGroup", "ClusterSubnetGroup:R:ClusterSubnetGroup"},
        {"CreateEventSubscription", "EventSubscription:R:EventSubscription"},
        {"CreateHsmClientCertificate", "HsmClientCertificate:R:HsmClientCertificate"},
        {"CreateHsmConfiguration", "HsmConfiguration:R:HsmConfiguration"},
        {"CreateSnapshotCopyGrant", "SnapshotCopyGrant:R:SnapshotCopyGrant"},
        {"CreateSnapshotSchedule", kSchedule},
        {"DeleteCluster", "Cluster:R:Cluster"},
        {"DeleteClusterSnapshot", "Snapshot:R:Snapshot"},
        {"DescribeAccountAttributes", "AccountAttributes:LR:AccountAttribute:AccountAttribute"},
        {"DescribeClusterDbRevisions", "Marker:S ClusterDbRevisions:LR:ClusterDbRevision:ClusterDbRevision"},
        {"DescribeClusterParameterGroups", "Marker:S ParameterGroups:LR:ClusterParameterGroup:ClusterParameterGroup"},
        {"DescribeClusterParameters", "Parameters:LR:Parameter:Parameter Marker:S"},
        {"DescribeClusterSecurityGroups",
         "Marker:S ClusterSecurityGroups:LR:ClusterSecurityGroup:ClusterSecurityGroup"},
        {"DescribeClusterSnapshots", "Marker:S Snapshots:LR:Snapshot:Snapshot"},
        {"DescribeClusterSubnetGroups", "Marker:S ClusterSubnetGroups:LR:ClusterSubnetGroup:ClusterSubnetGroup"},
        {"DescribeClusterTracks", "MaintenanceTracks:LR:MaintenanceTrack:MaintenanceTrack Marker:S"},
        {"DescribeClusterVersions", "Marker:S ClusterVersions:LR:ClusterVersion:ClusterVersion"},
        {"DescribeClusters", "Marker:S Clusters:LR:Cluster:Cluster"},
        {"DescribeDefaultClusterParameters", "DefaultClusterParameters:R:DefaultClusterParameters"},
        {"DescribeEventCategories", "EventCategoriesMapList:LR:EventCategoriesMap:EventCategoriesMap"},
        {"DescribeEventSubscriptions", "Marker:S EventSubscriptionsList:LR:EventSubscription:EventSubscription"},
        {"DescribeEvents", "Marker:S Events:LR:Event:Event"},
        {"DescribeHsmClientCertificates",
         "Marker:S HsmClientCertificates:LR:HsmClientCertificate:HsmClientCertificate"},
        {"DescribeHsmConfigurations", "Marker:S HsmConfigurations:LR:HsmConfiguration:HsmConfiguration"},
        {"DescribeLoggingStatus", kLogging},
        {"DescribeOrderableClusterOptions",
         "OrderableClusterOptions:LR:OrderableClusterOption:OrderableClusterOption Marker:S"},
        {"DescribeReservedNodeOfferings",
         "Marker:S ReservedNodeOfferings:LR:ReservedNodeOffering:ReservedNodeOffering"},
        {"DescribeReservedNodes", "Marker:S ReservedNodes:LR:ReservedNode:ReservedNode"},
        {"DescribeResize", kResize},
        {"DescribeSnapshotCopyGrants", "Marker:S SnapshotCopyGrants:LR:SnapshotCopyGrant:SnapshotCopyGrant"},
        {"DescribeSnapshotSchedules", "SnapshotSchedules:LR:SnapshotSchedule:SnapshotSchedule Marker:S"},
        {"DescribeStorage", "TotalBackupSizeInMegaBytes:D TotalProvisionedStorageInMegaBytes:D"},
        {"DescribeTableRestoreStatus", "TableRestoreStatusDetails:LR:TableRestoreStatus:TableRestoreStatus Marker:S"},
        {"DescribeTags", "TaggedResources:LR:TaggedResource:TaggedResource Marker:S"},
        {"DisableLogging", kLogging},
        {"DisableSnapshotCopy", "Cluster:R:Cluster"},
        {"EnableLogging", kLogging},
        {"EnableSnapshotCopy", "Cluster:R:Cluster"},
        {"GetClusterCredentials", "DbUser:S DbPassword:S Expiration:T"},
        {"GetReservedNodeExchangeOfferings",
         "Marker:S ReservedNodeOfferings:LR:ReservedNodeOffering:ReservedNodeOffering"},
        {"ModifyCluster", "Cluster:R:Cluster"},
        {"ModifyClusterDbRevision", "Cluster:R:Cluster"},
        {"ModifyClusterIamRoles", "Cluster:R:Cluster"},
        {"ModifyClusterMaintenance", "Cluster:R:Cluster"},
        {"ModifyClusterParameterGroup", "ParameterGroupName:S ParameterGroupStatus:S"},
        {"ModifyClusterSnapshot", "Snapshot:R:Snapshot"},
        {"ModifyClusterSubnetGroup", "ClusterSubnetGroup:R:ClusterSubnetGroup"},
        {"ModifyEventSubscription", "EventSubscription:R:EventSubscription"},
        {"ModifySnapshotCopyRetentionPeriod", "Cluster:R:Cluster"},
        {"ModifySnapshotSchedule", kSchedule},
        {"PurchaseReservedNodeOffering", "ReservedNode:R:ReservedNode"},
        {"RebootCluster", "Cluster:R:Cluster"},
        {"ResetClusterParameterGroup", "ParameterGroupName:S ParameterGroupStatus:S"},
        {"ResizeCluster", "Cluster:R:Cluster"},
        {"RestoreFromClusterSnapshot", "Cluster:R:Cluster"},
        {"RestoreTableFromClusterSnapshot", "TableRestoreStatus:R:TableRestoreStatus"},
        {"RevokeClusterSecurityGroupIngress", "ClusterSecurityGroup:R:ClusterSecurityGroup"},
        {"RevokeSnapshotAccess", "Snapshot:R:Snapshot"},
        {"RotateEncryptionKey", "Cluster:R:Cluster"},
    };

    // Value 2 of each enumeration, by its wire name.
    const std::map<std::string, std::string> kSecondName = {{"ParameterApplyType", "dynamic"},
                                                            {"ReservedNodeOfferingType", "Upgradable"},
                                                            {"ScheduleState", "ACTIVE"},
                                                            {"SourceType", "cluster-parameter-group"},
                                                            {"TableRestoreStatusType", "IN_PROGRESS"}};

    // One parsed word of a member list. Which of the last two fields is filled depends on the
    // kind: both for LR, only the type for E and R, only the item for LS and LT, neither for plain
    // scalars.
    struct Member
    {
        std::string name;
        std::string kind; // S I L D B T E R LS LT LR
        std::string type; // enumeration or record
        std::string item; // item element of a list
    };

    // Splits the list at white space and each word at its colons, keeping the listed order.
    // "ClusterNodes:LR:ClusterNode:member" gives name ClusterNodes, kind LR, type ClusterNode and
    // item element "member".
    inline std::vector<Member> ParseMembers(const std::string& in_text)
    {
        std::vector<Member> members;
        std::istringstream words(in_text);
        std::string word;
        while (words >> word)
        {
            std::vector<std::string> parts;
            std::istringstream pieces(word);
            std::string piece;
            while (std::getline(pieces, piece, ':'))
            {
                parts.push_back(piece);
            }
            // Name and kind are read without a bounds check, so each word in the lists must have
            // at least these two parts.
            Member member{parts[0], parts[1], "", ""};
            if (member.kind == "E" || member.kind == "R")
            {
                // at() throws when the third part is missing, so an incomplete word in the tables
                // ends the test with an exception and not with a wrong expectation.
                member.type = parts.at(2);
            }
            else if (member.kind == "LS" || member.kind == "LT")
            {
                // For lists of texts and times the third part is the item element, not a type:
                // "RestorableNodeTypes:LS:NodeType" expects NodeType elements inside
                // RestorableNodeTypes.
                member.item = parts.at(2);
            }
            else if (member.kind == "LR")
            {
                // Record and item element are given separately because they can differ:
                // ClusterSecurityGroups holds ClusterSecurityGroup elements that are read as
                // ClusterSecurityGroupMembership records.
                member.type = parts.at(2);
                member.item = parts.at(3);
            }
            members.push_back(member);
        }
        return members;
    }

    enum class Mode
    {
        Full,  // every value good, padded with white space, lists of two items and a stranger
        Bad,   // numbers and dates that do not convert, reverse document order, lists of one item
        Empty, // every element empty, every container empty
    };

    // A piece of a reply together with the line the probe must print for it. Both halves are built
    // side by side from the same member, so that they cannot drift apart.
    struct Sample
    {
        std::string xml;
        std::string expected;
    };

    // Declared ahead because MemberSample and RecordSample call each other through MembersSample.
    // The recursion ends because no record in kRecords contains itself, directly or through
    // another record; a new entry must keep that so.
    Sample RecordSample(const std::string& in_record, Mode in_mode, bool in_flags);

    /// One scalar's element content and its expected text.
    inline std::pair<std::string, std::string> Scalar(const Member& in_member, Mode in_mode)
    {
        const std::string& k = in_member.kind;
        // An empty element must read like an unset member, except for times: text is empty, a
        // boolean is false, numbers and enumerations are 0, but an empty time counts as a failed
        // parse and prints as "invalid".
        if (in_mode == Mode::Empty)
        {
            if (k == "S")
                return {"", ""};
            if (k == "B")
                return {"", "false"};
            if (k == "T")
                return {"", "invalid"};
            return {"", "0"};
        }
        const bool full = in_mode == Mode::Full;
        // Text cannot be malformed, so full and bad mode share this sample. The white space around
        // it must be gone from the value read, and the name inside it reveals a value that landed
        // in the wrong member.
        if (k == "S")
            return {"\n  s-" + in_member.name + "  \n", "s-" + in_member.name};
        // The bad sample is not wholly rejected: the leading digits count and the rest is dropped,
        // so "12abc" is expected as 12. The full sample covers a negative number with spaces on
        // both sides.
        if (k == "I")
            return full ? std::make_pair(std::string(" -42 "), std::string("-42"))
                        : std::make_pair(std::string("12abc"), std::string("12"));
        // 8589934592 is 2 to the power of 33 and does not fit into 32 bits, so a reader that goes
        // through a 32-bit integer fails here. The bad text has no leading digit and is expected
        // as 0.
        if (k == "L")
            return full ? std::make_pair(std::string(" 8589934592 "), std::string("8589934592"))
                        : std::make_pair(std::string("x9"), std::string("0"));
        // 2.5 has an exact binary form, so the printed text can be compared without rounding. Text
        // that is no number is expected as 0.
        if (k == "D")
            return full ? std::make_pair(std::string(" 2.5 "), std::string("2.5"))
                        : std::make_pair(std::string("n/a"), std::string("0"));
        // Spaces and capital letters must not matter for "true", while another affirmative word
        // such as "yes" is expected as false.
        if (k == "B")
            return full ? std::make_pair(std::string(" TRUE "), std::string("true"))
                        : std::make_pair(std::string("yes"), std::string("false"));
        // The good time must come back in the same form once the spaces are gone. Text that is no
        // date must give a value recognisable as invalid, not the default time point.
        if (k == "T")
            return full ? std::make_pair(std::string(" 2020-03-04T05:06:07Z "), std::string("2020-03-04T05:06:07Z"))
                        : std::make_pair(std::string("next week"), std::string("invalid"));
        // The probe prints an enumeration as its number, so the second name is expected as 2. An
        // unknown name must fall back to 0 and not stop the reading.
        if (k == "E")
            return full ? std::make_pair(" " + kSecondName.at(in_member.type) + " ", std::string("2"))
                        : std::make_pair(std::string("NoSuchName"), std::string("0"));
        // Reached only when a kind in the tables is mistyped. The failure is recorded and the test
        // carries on with an empty sample.
        ADD_FAILURE() << "no scalar kind " << k;
        return {"", ""};
    }

    /// One member's element (or container) and its expected "Name=value;".
    inline Sample MemberSample(const Member& in_member, Mode in_mode)
    {
        // Records and lists use the same pair of tags as scalars; the member's name is always the
        // outer element, and only its content differs by kind.
        const std::string open = "<" + in_member.name + ">";
        const std::string close = "</" + in_member.name + ">";
        // A nested record prints in braces with its own members inside. Endpoint in full mode is
        // expected as "Endpoint={Address=s-Address;Port=-42;};".
        if (in_member.kind == "R")
        {
            const Sample record = RecordSample(in_member.type, in_mode, true);
            return {open + record.xml + close, in_member.name + "={" + record.expected + "};"};
        }
        if (in_member.kind == "LS" || in_member.kind == "LT" || in_member.kind == "LR")
        {
            // Two items show that reading goes on past the first one, one item covers a list
            // without a comma, and none must give "[]" from an empty container.
            const int items = in_mode == Mode::Full ? 2 : in_mode == Mode::Bad ? 1 : 0;
            std::string xml = open;
            std::string expected = in_member.name + "=[";
            for (int i = 0; i < items; ++i)
            {
                std::string content;
                std::string value;
                if (in_member.kind == "LR")
                {
                    // The mode is passed down, so the record inside a bad list is itself written
                    // in reverse order with bad values. Both items of a full list are equal.
                    const Sample record = RecordSample(in_member.type, in_mode, true);
                    content = record.xml;
                    value = "{" + record.expected + "}";
                }
                else
                {
                    // Borrows the scalar samples by way of a temporary member of kind S or T that
                    // has the list's name. PendingActions in full mode is therefore expected as
                    // "PendingActions=[s-PendingActions,s-PendingActions];".
                    const auto scalar =
                        Scalar(Member{in_member.name, in_member.kind == "LS" ? "S" : "T", "", ""}, in_mode);
                    content = scalar.first;
                    value = scalar.second;
                }
                // Each item is followed by its stranger, so in full mode one also stands between
                // the two items. A reader that stops at the first foreign element, or takes each
                // child as an item, fails.
                xml += "<" + in_member.item + ">" + content + "</" + in_member.item + ">";
                // A child of another name is no item.
                xml += "<Stranger" + in_member.item + ">x</Stranger" + in_member.item + ">";
                // The comma goes before each item but the first; for i equal to 0 nothing is
                // added.
                expected += (i ? "," : "") + value;
            }
            return {xml + close, expected + "];"};
        }
        const auto scalar = Scalar(in_member, in_mode);
        return {open + scalar.first + close, in_member.name + "=" + scalar.second + ";"};
    }

    // Joins the samples of a whole member list, for the result itself as well as for each nested
    // record. The elements are collected first because their order in the document may differ from
    // the order in the expected line.
    inline Sample MembersSample(const std::vector<Member>& in_members, Mode in_mode)
    {
        Sample sample;
        std::vector<std::string> elements;
        for (const Member& member : in_members)
        {
            const Sample one = MemberSample(member, in_mode);
            elements.push_back(one.xml);
            sample.expected += one.expected;
        }
        // Only the document is reversed. The expected text keeps the declaration order, since the
        // probe prints members in that order wherever their elements stood, so a reader that
        // relies on the order of elements fails.
        if (in_mode == Mode::Bad)
        {
            std::reverse(elements.begin(), elements.end());
        }
        for (const std::string& element : elements)
        {
            sample.xml += element;
        }
        return sample;
    }

    // Looks the record up by name; at() throws for a record that a list mentions but kRecords does
    // not define.
    inline Sample RecordSample(const std::string& in_record, Mode in_mode, bool)
    {
        return MembersSample(ParseMembers(kRecords.at(in_record)), in_mode);
    }

    // The tests stand in the helpers' namespace: test files share translation units.

    TEST(TalvenorResultPropertyTest, EveryResultReadsEveryMemberFromEitherEnvelope)
    {
        const std::vector<Kiv::Talvenor::Model::Probe::ResultProbe> probes = Kiv::Talvenor::Model::Probe::Results();
        // Results and probes are matched by index, so differing counts must stop the test before
        // the loop reads past the shorter list.
        ASSERT_EQ(kResults.size(), probes.size());
        for (std::size_t i = 0; i < kResults.size(); ++i)
        {
            const std::string& operation = kResults[i].first;
            SCOPED_TRACE(operation);
            // Checks the pairing for each entry. If the orders differed, the reader of one
            // operation would be fed the reply of another, and the failures after that would
            // mislead.
            ASSERT_EQ(operation, probes[i].operation);
            // The element that holds the members is named after the operation: DescribeStorage has
            // its members inside DescribeStorageResult, below DescribeStorageResponse.
            const std::string result = operation + "Result";
            const std::vector<Member> members = ParseMembers(kResults[i].second);
            for (Mode mode : {Mode::Full, Mode::Bad, Mode::Empty})
            {
                // A second trace inside the one for the operation, so that a failure names both
                // the operation and the kind of sample.
                SCOPED_TRACE(mode == Mode::Full ? "full" : mode == Mode::Bad ? "bad" : "empty");
                const Sample sample = MembersSample(members, mode);
                // The usual envelope: the response root holds the result and, beside it, the
                // metadata. The request id has spaces around it, which must be gone from the value
                // read, in each of the three modes.
                const std::string wrapped = "<" + operation + "Response><" + result + ">" + sample.xml + "</" + result +
                                            "><ResponseMetadata><RequestId> rid </RequestId></ResponseMetadata></" +
                                            operation + "Response>";
                EXPECT_EQ(sample.expected + "ResponseMetadata={RequestId=rid;}",
                          probes[i].read(Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>(
                              Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(wrapped), {})));
                // Here the result element is itself the root and there is no metadata element. The
                // members must read exactly as before, while the metadata prints as empty braces
                // and has no empty RequestId inside.
                const std::string rooted = "<" + result + ">" + sample.xml + "</" + result + ">";
                EXPECT_EQ(sample.expected + "ResponseMetadata={}",
                          probes[i].read(Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>(
                              Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(rooted), {})));
            }
            // A reply without the result element leaves every member default.
            const Sample empty = MembersSample(members, Mode::Empty);
            // The line for empty elements is close to the one for absent elements: empty text, 0,
            // false and empty lists are the same in both. Only times and records differ, and the
            // loop below rewrites just those among the result's own members.
            std::string defaults = empty.expected;
            for (const Member& member : members)
            {
                // Only timestamps directly in the result are handled, such as Expiration of
                // GetClusterCredentials. Times inside a record disappear with the record's
                // content, and empty lists hold none.
                if (member.kind == "T")
                {
                    // An unset timestamp is the default time point, not a failed parse.
                    const std::string failed = member.name + "=invalid;";
                    // Swaps the entry in place, name and semicolon included. The new text comes
                    // from a default DateTime and not from a constant, so it follows whatever that
                    // default prints.
                    defaults.replace(defaults.find(failed), failed.size(),
                                     member.name + "=" +
                                         Kiv::Utils::DateTime().ToGmtString(Kiv::Utils::DateFormat::ISO_8601) + ";");
                }
                // An empty record element still prints its members with their empty values, but an
                // absent one prints nothing between its braces, so the whole content has to be cut
                // out of the line.
                if (member.kind == "R")
                {
                    const std::size_t start = defaults.find(member.name + "={");
                    const std::size_t end = defaults.find("};", start);
                    // An absent record element leaves no member set.
                    int depth = 0;
                    // Points at the record's opening brace: the name's length leads to the equals
                    // sign, and one more step to the brace. For "Cluster={" the brace stands 8
                    // places after the start, so the first round of the loop raises the depth to
                    // 1.
                    std::size_t at = start + member.name.size() + 1;
                    for (; at < defaults.size(); ++at)
                    {
                        // Counts braces because records nest: in Cluster the first "};" closes
                        // Endpoint, far before the end of Cluster. For "{a={};b=0;}" the depth
                        // runs 1, 2, 1, 0, and only the last brace ends the search.
                        depth += defaults[at] == '{' ? 1 : defaults[at] == '}' ? -1 : 0;
                        if (depth == 0)
                        {
                            break;
                        }
                    }
                    (void)end;
                    // Replaces from the name up to and including the matching brace, hence the 1
                    // added to the length. The semicolon after it stays, so the entry becomes
                    // "Cluster={};".
                    defaults.replace(start, at + 1 - start, member.name + "={}");
                }
            }
            // Neither the root nor its children carry the result's name, so no member may be read
            // and none may fail. The metadata is still found under this unknown root, so the
            // request id is expected even though the result is missing.
            EXPECT_EQ(
                defaults + "ResponseMetadata={RequestId=r;}",
                probes[i].read(Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>(
                    Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(
                        "<Other><Stranger/><ResponseMetadata><RequestId>r</RequestId></ResponseMetadata></Other>"),
                    {})));
        }
    }
}
