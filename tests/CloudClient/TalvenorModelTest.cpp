// The management API's generated model: request bodies written by hand for a
// representative share of the operations, the safe forms (passwords stay out of
// query strings, enumeration names read from replies are encoded), and results
// and records read from hand-written replies.

#include "CloudClient/core/client/CoreErrors.h"
#include "CloudClient/core/client/KIVError.h"
#include "CloudClient/core/query/QueryProtocol.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/EnumParseOverflowContainer.h"
#include "CloudClient/core/utils/HashingUtils.h"
#include "CloudClient/core/utils/Outcome.h"
#include "CloudClient/talvenor/model/AuthorizeClusterSecurityGroupIngressRequest.h"
#include "CloudClient/talvenor/model/BatchDeleteClusterSnapshotsRequest.h"
#include "CloudClient/talvenor/model/BatchDeleteClusterSnapshotsResult.h"
#include "CloudClient/talvenor/model/BatchModifyClusterSnapshotsRequest.h"
#include "CloudClient/talvenor/model/CancelResizeRequest.h"
#include "CloudClient/talvenor/model/CancelResizeResult.h"
#include "CloudClient/talvenor/model/CreateClusterRequest.h"
#include "CloudClient/talvenor/model/CreateClusterSubnetGroupRequest.h"
#include "CloudClient/talvenor/model/CreateHsmConfigurationRequest.h"
#include "CloudClient/talvenor/model/CreateSnapshotScheduleRequest.h"
#include "CloudClient/talvenor/model/CreateSnapshotScheduleResult.h"
#include "CloudClient/talvenor/model/CreateTagsRequest.h"
#include "CloudClient/talvenor/model/DeleteClusterParameterGroupRequest.h"
#include "CloudClient/talvenor/model/DeleteClusterRequest.h"
#include "CloudClient/talvenor/model/DeleteTagsRequest.h"
#include "CloudClient/talvenor/model/DescribeAccountAttributesRequest.h"
#include "CloudClient/talvenor/model/DescribeClusterParametersRequest.h"
#include "CloudClient/talvenor/model/DescribeClusterParametersResult.h"
#include "CloudClient/talvenor/model/DescribeClusterSnapshotsRequest.h"
#include "CloudClient/talvenor/model/DescribeClusterVersionsRequest.h"
#include "CloudClient/talvenor/model/DescribeClustersRequest.h"
#include "CloudClient/talvenor/model/DescribeClustersResult.h"
#include "CloudClient/talvenor/model/DescribeEventsRequest.h"
#include "CloudClient/talvenor/model/DescribeEventsResult.h"
#include "CloudClient/talvenor/model/DescribeLoggingStatusResult.h"
#include "CloudClient/talvenor/model/DescribeResizeRequest.h"
#include "CloudClient/talvenor/model/DescribeSnapshotSchedulesRequest.h"
#include "CloudClient/talvenor/model/DescribeStorageRequest.h"
#include "CloudClient/talvenor/model/DescribeStorageResult.h"
#include "CloudClient/talvenor/model/DescribeTagsRequest.h"
#include "CloudClient/talvenor/model/DescribeTagsResult.h"
#include "CloudClient/talvenor/model/EnableLoggingRequest.h"
#include "CloudClient/talvenor/model/EnableSnapshotCopyRequest.h"
#include "CloudClient/talvenor/model/GetClusterCredentialsRequest.h"
#include "CloudClient/talvenor/model/GetClusterCredentialsResult.h"
#include "CloudClient/talvenor/model/ModifyClusterMaintenanceRequest.h"
#include "CloudClient/talvenor/model/ModifyClusterParameterGroupRequest.h"
#include "CloudClient/talvenor/model/ModifyClusterRequest.h"
#include "CloudClient/talvenor/model/ModifyClusterResult.h"
#include "CloudClient/talvenor/model/ModifySnapshotScheduleRequest.h"
#include "CloudClient/talvenor/model/PurchaseReservedNodeOfferingRequest.h"
#include "CloudClient/talvenor/model/RebootClusterRequest.h"
#include "CloudClient/talvenor/model/ReservedNodeOfferingType.h"
#include "CloudClient/talvenor/model/ResetClusterParameterGroupRequest.h"
#include "CloudClient/talvenor/model/RestoreTableFromClusterSnapshotRequest.h"
#include "CloudClient/talvenor/model/RestoreTableFromClusterSnapshotResult.h"
#include "CloudClient/talvenor/model/Snapshot.h"

#include "CloudTestSupport.h"

#include <functional>
#include <utility>

namespace TM = Kiv::Talvenor::Model;

namespace TalvenorModelTest
{
    using Reply = Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>;

    // Turns reply text into the object the result classes are built from. The second argument is
    // left empty, so what a result reads in these tests comes from the XML text alone. Text that
    // holds no element is accepted too: one test passes an empty string and expects a result with
    // nothing read.
    inline Reply Parse(const std::string& in_xml)
    {
        return Reply(Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(in_xml), {});
    }

    /// The first element of a hand-written fragment, kept alive with its document.
    struct Element
    {
        // The document is a member, not a local, because the node handed out below refers into it.
        // An Element therefore has to stay in scope for as long as a record is being read from its
        // node.
        explicit Element(const std::string& in_xml) :
            document(Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(in_xml))
        {
        }
        // Returns the outermost element itself. A fragment must have the record as its root, as in
        // "<Snapshot>...</Snapshot>", because the record constructors and assignments read the
        // children of the node they are given and no envelope is searched.
        Kiv::Utils::Xml::XmlNode node() const { return document.GetRootElement(); }
        Kiv::Utils::Xml::XmlDocument document;
    };

    /// The process's enumeration overflow container for the scope, as start-up makes it.
    struct ScopedOverflowContainer
    {
        // The container is process-wide state, so where a test places this object matters. Before
        // it exists an unknown enumeration name reads 0; while it exists the same name reads its
        // hash and the text can be fetched back.
        ScopedOverflowContainer() { Kiv::InitEnumOverflowContainer(); }
        // Removes the container again at the end of the scope, also when an ASSERT leaves the test
        // early. Tests that expect 0 for an unknown name depend on no earlier test having left a
        // container behind.
        ~ScopedOverflowContainer() { Kiv::CleanupEnumOverflowContainer(); }
    };

    // Builds the expected dates through the same ISO 8601 parsing that request dates and reply
    // dates go through, so a comparison is between two DateTime values and not between texts.
    inline Kiv::Utils::DateTime Iso(const char* in_text)
    {
        return Kiv::Utils::DateTime(in_text, Kiv::Utils::DateFormat::ISO_8601);
    }

    // A null argument leaves that member unset, which is different from an empty text.
    // MakeTag(nullptr, "v") gives a tag whose Key is not written at all, while an empty key would
    // count as set and be written with nothing after its equals sign.
    inline TM::Tag MakeTag(const char* in_key, const char* in_value)
    {
        TM::Tag tag;
        if (in_key)
        {
            tag.SetKey(in_key);
        }
        if (in_value)
        {
            tag.SetValue(in_value);
        }
        return tag;
    }

    // One row of the table below. The whole body is compared, so a member that is missing, extra,
    // out of place or encoded differently makes the row fail.
    struct GoldenBody
    {
        // Printed when the row fails, since a loop over one shared assertion would otherwise not
        // show which request was wrong.
        const char* name;
        // A function and not a finished string: the request is built when the loop reaches the
        // row, and each row starts from a fresh request with no flags left from another.
        std::function<std::string()> body;
        const char* expected;
    };

    // The tests stand in the helpers' namespace: test files share translation units.

    // Bodies written from the operations' member tables: members in declaration order
    // whatever the order of the setters, only set members, values URL-encoded.
    TEST(TalvenorModelTest, GoldenRequestBodies)
    {
        // The rows vary three things: the order in which setters are called, which members are
        // set, and the characters in the values. The expected text begins with the Action pair and
        // ends with Version, and the pairs between them follow the operation's own order. A new
        // row should call its setters out of order, or it proves nothing about ordering.
        const std::vector<GoldenBody> cases = {
            {"GetClusterCredentials, the sign-in's request",
             []
             {
                 TM::GetClusterCredentialsRequest r;
                 // The two groups are added on either side of other setters to show that a list's
                 // numbering depends just on the order of additions to that list. "group a"
                 // becomes member 1 and "etl" member 2, and both are written after AutoCreate.
                 r.AddDbGroups("group a");
                 r.SetAutoCreate(true);
                 r.SetClusterIdentifier("examplecluster");
                 r.SetDbName("dev");
                 r.SetDbUser("alice");
                 r.AddDbGroups("etl");
                 return r.SerializePayload();
             },
             "Action=GetClusterCredentials&DbUser=alice&DbName=dev&ClusterIdentifier=examplecluster&AutoCreate=true&"
             "DbGroups.member.1=group%20a&DbGroups.member.2=etl&Version=2012-12-01"},
            {"GetClusterCredentials, every member",
             []
             {
                 TM::GetClusterCredentialsRequest r;
                 r.SetDbUser("a b");
                 // An empty text that was set is still written, as "DbName=". What decides is the
                 // flag raised by the setter, not whether the value is empty.
                 r.SetDbName("");
                 // The ampersand and the equals sign are the characters that separate pairs, so
                 // they must be encoded. "c&x=1" becomes "c%26x%3D1"; written raw it would split
                 // into ClusterIdentifier=c and a second pair x=1.
                 r.SetClusterIdentifier("c&x=1");
                 r.SetDurationSeconds(900);
                 // A false that was set is written as "AutoCreate=false". Leaving it out would be
                 // indistinguishable from a caller who never chose a value.
                 r.SetAutoCreate(false);
                 // An empty list differs from an empty text: its setter is called, but with no
                 // items there is no numbered pair to write, so DbGroups does not appear in the
                 // body.
                 r.SetDbGroups({});
                 return r.SerializePayload();
             },
             "Action=GetClusterCredentials&DbUser=a%20b&DbName=&ClusterIdentifier=c%26x%3D1&DurationSeconds=900&"
             "AutoCreate=false&Version=2012-12-01"},
            {"DescribeClusters, the sign-in's request",
             []
             {
                 TM::DescribeClustersRequest r;
                 r.SetClusterIdentifier("examplecluster");
                 return r.SerializePayload();
             },
             "Action=DescribeClusters&ClusterIdentifier=examplecluster&Version=2012-12-01"},
            {"DescribeClusters, every member",
             []
             {
                 TM::DescribeClustersRequest r;
                 // The value is added before the keys, yet TagKeys comes first in the body. The
                 // two lists are numbered separately, so "v/1" is TagValues member 1 although two
                 // keys precede it.
                 r.AddTagValues("v/1");
                 r.AddTagKeys("k1");
                 r.SetMarker("m=/");
                 r.SetMaxRecords(20);
                 r.SetClusterIdentifier("c1");
                 r.AddTagKeys("k 2");
                 return r.SerializePayload();
             },
             "Action=DescribeClusters&ClusterIdentifier=c1&MaxRecords=20&Marker=m%3D%2F&TagKeys.member.1=k1&"
             "TagKeys.member.2=k%202&TagValues.member.1=v%2F1&Version=2012-12-01"},
            {"DeleteCluster",
             []
             {
                 TM::DeleteClusterRequest r;
                 r.SetFinalClusterSnapshotIdentifier("final-1");
                 // Setting false here is not the same as leaving the member alone: the pair
                 // "SkipFinalClusterSnapshot=false" is written, next to the snapshot name set
                 // above it.
                 r.SetSkipFinalClusterSnapshot(false);
                 r.SetClusterIdentifier("examplecluster");
                 return r.SerializePayload();
             },
             "Action=DeleteCluster&ClusterIdentifier=examplecluster&SkipFinalClusterSnapshot=false&"
             "FinalClusterSnapshotIdentifier=final-1&Version=2012-12-01"},
            {"CreateCluster, a few members",
             []
             {
                 TM::CreateClusterRequest r;
                 // Role names hold a colon and a slash, which come out as %3A and %2F. Items of a
                 // plain text list are written as "IamRoles.member.N=value", with no field name
                 // after the number.
                 r.AddIamRoles("zid:role/a");
                 r.SetEncrypted(true);
                 r.SetNumberOfNodes(2);
                 r.SetNodeType("dc2.large");
                 r.SetClusterIdentifier("c1");
                 r.AddIamRoles("zid:role/b");
                 return r.SerializePayload();
             },
             "Action=CreateCluster&ClusterIdentifier=c1&NodeType=dc2.large&NumberOfNodes=2&Encrypted=true&"
             "IamRoles.member.1=zid%3Arole%2Fa&IamRoles.member.2=zid%3Arole%2Fb&Version=2012-12-01"},
            {"CancelResize, nothing set", [] { return TM::CancelResizeRequest().SerializePayload(); },
             "Action=CancelResize&Version=2012-12-01"},
            {"BatchDeleteClusterSnapshots",
             []
             {
                 TM::BatchDeleteClusterSnapshotsRequest r;
                 TM::DeleteClusterSnapshotMessage first;
                 // Items that are structures put their field name after the number, and the fields
                 // follow the structure's own order. SnapshotIdentifier is therefore written
                 // before SnapshotClusterIdentifier even though this setter is called first.
                 first.SetSnapshotClusterIdentifier("c1");
                 first.SetSnapshotIdentifier("s1");
                 TM::DeleteClusterSnapshotMessage second;
                 second.SetSnapshotIdentifier("s2");
                 r.AddIdentifiers(first);
                 r.AddIdentifiers(TM::DeleteClusterSnapshotMessage()); // takes number 2, writes nothing
                 // This item is third in the list and keeps number 3, because numbers count
                 // positions and not items that produced output. Closing the gap left by the empty
                 // item would change the expected body.
                 r.AddIdentifiers(second);
                 return r.SerializePayload();
             },
             "Action=BatchDeleteClusterSnapshots&Identifiers.member.1.SnapshotIdentifier=s1&"
             "Identifiers.member.1.SnapshotClusterIdentifier=c1&Identifiers.member.3.SnapshotIdentifier=s2&"
             "Version=2012-12-01"},
            {"BatchModifyClusterSnapshots",
             []
             {
                 TM::BatchModifyClusterSnapshotsRequest r;
                 r.SetForce(true);
                 r.SetManualSnapshotRetentionPeriod(7);
                 r.SetSnapshotIdentifierList({"s1", "s2"});
                 return r.SerializePayload();
             },
             "Action=BatchModifyClusterSnapshots&SnapshotIdentifierList.member.1=s1&SnapshotIdentifierList.member.2=s2&"
             "ManualSnapshotRetentionPeriod=7&Force=true&Version=2012-12-01"},
            {"AuthorizeClusterSecurityGroupIngress",
             []
             {
                 TM::AuthorizeClusterSecurityGroupIngressRequest r;
                 // The slash of the address range is encoded as %2F, while dots stay as they are.
                 // The pair's name keeps the capitals CIDRIP.
                 r.SetCIDRIP("10.0.0.0/16");
                 r.SetClusterSecurityGroupName("sg1");
                 return r.SerializePayload();
             },
             "Action=AuthorizeClusterSecurityGroupIngress&ClusterSecurityGroupName=sg1&CIDRIP=10.0.0.0%2F16&"
             "Version=2012-12-01"},
            {"CreateClusterSubnetGroup",
             []
             {
                 TM::CreateClusterSubnetGroupRequest r;
                 // Plain texts and structures meet in one body here: subnets are written as
                 // "SubnetIds.member.1=...", the tag as "Tags.member.1.Key=..." and
                 // "Tags.member.1.Value=...". The tag is added first but its list is written last,
                 // just before Version.
                 r.AddTags(MakeTag("team", "bi"));
                 r.SetSubnetIds({"subnet-1", "subnet-2"});
                 r.SetDescription("two zones");
                 r.SetClusterSubnetGroupName("sn1");
                 return r.SerializePayload();
             },
             "Action=CreateClusterSubnetGroup&ClusterSubnetGroupName=sn1&Description=two%20zones&"
             "SubnetIds.member.1=subnet-1&SubnetIds.member.2=subnet-2&Tags.member.1.Key=team&Tags.member.1.Value=bi&"
             "Version=2012-12-01"},
            {"DeleteClusterParameterGroup",
             []
             {
                 TM::DeleteClusterParameterGroupRequest r;
                 r.SetParameterGroupName("pg1");
                 return r.SerializePayload();
             },
             "Action=DeleteClusterParameterGroup&ParameterGroupName=pg1&Version=2012-12-01"},
            {"CreateTags, a tag with only its value",
             []
             {
                 TM::CreateTagsRequest r;
                 r.AddTags(MakeTag("env", "prod"));
                 r.AddTags(MakeTag("owner", "a b"));
                 // The unset Key leaves no trace, not even an empty pair, so the third tag
                 // contributes just "Tags.member.3.Value=v". The number still comes from its place
                 // in the list.
                 r.AddTags(MakeTag(nullptr, "v"));
                 r.SetResourceName("res1");
                 return r.SerializePayload();
             },
             "Action=CreateTags&ResourceName=res1&Tags.member.1.Key=env&Tags.member.1.Value=prod&Tags.member.2.Key="
             "owner&"
             "Tags.member.2.Value=a%20b&Tags.member.3.Value=v&Version=2012-12-01"},
            {"CreateSnapshotSchedule",
             []
             {
                 TM::CreateSnapshotScheduleRequest r;
                 r.SetNextInvocations(3);
                 r.SetDryRun(true);
                 r.SetScheduleIdentifier("s1");
                 // Spaces are written as %20 and not as a plus sign, and the round brackets are
                 // encoded as %28 and %29, so "rate(12 hours)" becomes "rate%2812%20hours%29".
                 r.AddScheduleDefinitions("rate(12 hours)");
                 return r.SerializePayload();
             },
             "Action=CreateSnapshotSchedule&ScheduleDefinitions.member.1=rate%2812%20hours%29&ScheduleIdentifier=s1&"
             "DryRun=true&NextInvocations=3&Version=2012-12-01"},
            {"CreateHsmConfiguration: the password in the body, encoded, in its place",
             []
             {
                 TM::CreateHsmConfigurationRequest r;
                 r.SetHsmServerPublicCertificate("cert");
                 // The password contains both separators to show that it goes through the same
                 // encoding as other values. It stands between HsmPartitionName and the
                 // certificate, where the operation's order puts it, and not at the end of the
                 // body.
                 r.SetHsmPartitionPassword("p&w=d");
                 r.SetHsmPartitionName("part");
                 return r.SerializePayload();
             },
             "Action=CreateHsmConfiguration&HsmPartitionName=part&HsmPartitionPassword=p%26w%3Dd&"
             "HsmServerPublicCertificate=cert&Version=2012-12-01"},
            {"DeleteTags",
             []
             {
                 TM::DeleteTagsRequest r;
                 r.SetTagKeys({"k1", "k 2"});
                 r.SetResourceName("res1");
                 return r.SerializePayload();
             },
             "Action=DeleteTags&ResourceName=res1&TagKeys.member.1=k1&TagKeys.member.2=k%202&Version=2012-12-01"},
            {"DescribeAccountAttributes, an empty list set",
             []
             {
                 TM::DescribeAccountAttributesRequest r;
                 // The body that results is the same as for a request whose list was never
                 // touched, so the receiver cannot tell the two apart.
                 r.SetAttributeNames({});
                 return r.SerializePayload();
             },
             "Action=DescribeAccountAttributes&Version=2012-12-01"},
            {"DescribeTags",
             []
             {
                 TM::DescribeTagsRequest r;
                 r.AddTagValues("v");
                 r.AddTagKeys("k");
                 r.SetMarker("m");
                 r.SetMaxRecords(50);
                 r.SetResourceType("cluster");
                 r.SetResourceName("r");
                 return r.SerializePayload();
             },
             "Action=DescribeTags&ResourceName=r&ResourceType=cluster&MaxRecords=50&Marker=m&TagKeys.member.1=k&"
             "TagValues.member.1=v&Version=2012-12-01"},
            {"DescribeClusterSnapshots with sorting entities",
             []
             {
                 TM::DescribeClusterSnapshotsRequest r;
                 TM::SnapshotSortingEntity sort;
                 sort.SetSortOrder(TM::SortByOrder::DESC);
                 sort.SetAttribute(TM::SnapshotAttributeToSortBy::CREATE_TIME);
                 TM::SnapshotSortingEntity orderOnly;
                 // Sets just one of the two fields, so the first entity is written as
                 // "SortingEntities.member.1.SortOrder=ASC" with no Attribute pair. The fuller
                 // entity is added second and shows that Attribute comes before SortOrder,
                 // although it is set after it.
                 orderOnly.SetSortOrder(TM::SortByOrder::ASC);
                 r.AddSortingEntities(orderOnly);
                 r.AddSortingEntities(sort);
                 r.SetClusterExists(false);
                 // A date is written as ISO 8601 text in whole seconds with its closing Z, and
                 // then encoded like other text, which turns the colons into %3A.
                 r.SetStartTime(Iso("2019-01-02T03:04:05Z"));
                 r.SetClusterIdentifier("c1");
                 return r.SerializePayload();
             },
             "Action=DescribeClusterSnapshots&ClusterIdentifier=c1&StartTime=2019-01-02T03%3A04%3A05Z&ClusterExists="
             "false&"
             "SortingEntities.member.1.SortOrder=ASC&SortingEntities.member.2.Attribute=CREATE_TIME&"
             "SortingEntities.member.2.SortOrder=DESC&Version=2012-12-01"},
            {"DescribeSnapshotSchedules: tag lists, then Marker, then MaxRecords",
             []
             {
                 TM::DescribeSnapshotSchedulesRequest r;
                 // The order belongs to the operation and cannot be shared between similar
                 // requests: in this body Marker precedes MaxRecords and both follow the tag
                 // lists, while DescribeTags writes MaxRecords, then Marker, then its tag lists.
                 r.SetMaxRecords(20);
                 r.SetMarker("m");
                 r.AddTagKeys("k");
                 r.SetScheduleIdentifier("s");
                 return r.SerializePayload();
             },
             "Action=DescribeSnapshotSchedules&ScheduleIdentifier=s&TagKeys.member.1=k&Marker=m&MaxRecords=20&"
             "Version=2012-12-01"},
            {"EnableSnapshotCopy",
             []
             {
                 TM::EnableSnapshotCopyRequest r;
                 // Neither 0 nor -1 is taken as "not set", and the model does not check ranges.
                 // Both numbers are written as they were given, the negative one with its minus
                 // sign.
                 r.SetManualSnapshotRetentionPeriod(0);
                 r.SetRetentionPeriod(-1);
                 r.SetDestinationRegion("eu-west-1");
                 return r.SerializePayload();
             },
             "Action=EnableSnapshotCopy&DestinationRegion=eu-west-1&RetentionPeriod=-1&ManualSnapshotRetentionPeriod=0&"
             "Version=2012-12-01"},
            {"DescribeEvents",
             []
             {
                 TM::DescribeEventsRequest r;
                 r.SetDuration(60);
                 r.SetStartTime(Iso("2020-05-06T07:08:09Z"));
                 // The enumerator has an underscore because a hyphen cannot stand in a C++ name.
                 // The text written comes from the name mapper and is "cluster-snapshot".
                 r.SetSourceType(TM::SourceType::cluster_snapshot);
                 return r.SerializePayload();
             },
             "Action=DescribeEvents&SourceType=cluster-snapshot&StartTime=2020-05-06T07%3A08%3A09Z&Duration=60&"
             "Version=2012-12-01"},
            {"DescribeEvents, an unset enumeration value with its flag set",
             []
             {
                 TM::DescribeEventsRequest r;
                 // The setter raises the flag even for NOT_SET, and the mapper gives an empty name
                 // for that value. The result is the pair "SourceType=" and not its absence.
                 r.SetSourceType(TM::SourceType::NOT_SET);
                 return r.SerializePayload();
             },
             "Action=DescribeEvents&SourceType=&Version=2012-12-01"},
            {"DescribeClusterParameters",
             []
             {
                 TM::DescribeClusterParametersRequest r;
                 r.SetMaxRecords(100);
                 r.SetSource("user");
                 r.SetParameterGroupName("pg1");
                 return r.SerializePayload();
             },
             "Action=DescribeClusterParameters&ParameterGroupName=pg1&Source=user&MaxRecords=100&Version=2012-12-01"},
            {"DescribeClusterVersions",
             []
             {
                 TM::DescribeClusterVersionsRequest r;
                 r.SetMaxRecords(5);
                 r.SetClusterParameterGroupFamily("fam");
                 r.SetClusterVersion("1.0");
                 return r.SerializePayload();
             },
             "Action=DescribeClusterVersions&ClusterVersion=1.0&ClusterParameterGroupFamily=fam&MaxRecords=5&"
             "Version=2012-12-01"},
            {"EnableLogging",
             []
             {
                 TM::EnableLoggingRequest r;
                 r.SetQ9KeyPrefix("audit/");
                 r.SetBucketName("logs");
                 r.SetClusterIdentifier("c1");
                 return r.SerializePayload();
             },
             "Action=EnableLogging&ClusterIdentifier=c1&BucketName=logs&Q9KeyPrefix=audit%2F&Version=2012-12-01"},
            {"DescribeResize, nothing set", [] { return TM::DescribeResizeRequest().SerializePayload(); },
             "Action=DescribeResize&Version=2012-12-01"},
            {"DescribeStorage has no members", [] { return TM::DescribeStorageRequest().SerializePayload(); },
             "Action=DescribeStorage&Version=2012-12-01"},
            {"RebootCluster, nothing set", [] { return TM::RebootClusterRequest().SerializePayload(); },
             "Action=RebootCluster&Version=2012-12-01"},
            {"PurchaseReservedNodeOffering, a count of 0 is written",
             []
             {
                 TM::PurchaseReservedNodeOfferingRequest r;
                 // A writer that tested the number instead of the flag would drop this pair, since
                 // 0 is also what an untouched count holds.
                 r.SetNodeCount(0);
                 return r.SerializePayload();
             },
             "Action=PurchaseReservedNodeOffering&NodeCount=0&Version=2012-12-01"},
            {"ModifyCluster",
             []
             {
                 TM::ModifyClusterRequest r;
                 r.SetWkqKeyId("key");
                 // The pairs again follow the operation and not the calls: the security group list
                 // stands between NumberOfNodes and NewClusterIdentifier, and the false set here
                 // is written near the end.
                 r.SetEncrypted(false);
                 r.SetNewClusterIdentifier("c2");
                 r.AddVpcSecurityGroupIds("vpc-1");
                 r.SetNumberOfNodes(4);
                 r.SetClusterIdentifier("c1");
                 return r.SerializePayload();
             },
             "Action=ModifyCluster&ClusterIdentifier=c1&NumberOfNodes=4&VpcSecurityGroupIds.member.1=vpc-1&"
             "NewClusterIdentifier=c2&Encrypted=false&WkqKeyId=key&Version=2012-12-01"},
            {"ModifyClusterMaintenance",
             []
             {
                 TM::ModifyClusterMaintenanceRequest r;
                 r.SetDeferMaintenanceDuration(30);
                 // The end time is given without a start time. The model does not tie the two
                 // together: it writes the members that are set and leaves their combination to
                 // the service.
                 r.SetDeferMaintenanceEndTime(Iso("2021-02-03T04:05:06Z"));
                 r.SetDeferMaintenance(true);
                 r.SetClusterIdentifier("c1");
                 return r.SerializePayload();
             },
             "Action=ModifyClusterMaintenance&ClusterIdentifier=c1&DeferMaintenance=true&"
             "DeferMaintenanceEndTime=2021-02-03T04%3A05%3A06Z&DeferMaintenanceDuration=30&Version=2012-12-01"},
            {"ModifyClusterParameterGroup with two parameters",
             []
             {
                 TM::ModifyClusterParameterGroupRequest r;
                 TM::Parameter first;
                 first.SetIsModifiable(true);
                 // The trailing underscore is there because static is a C++ keyword. It is part of
                 // the enumerator's name alone; the body says "ApplyType=static".
                 first.SetApplyType(TM::ParameterApplyType::static_);
                 first.SetParameterValue("on");
                 first.SetParameterName("p1");
                 TM::Parameter second;
                 // The fields set on the first parameter do not carry over: the second one writes
                 // nothing but its name, with the space encoded as "p%202".
                 second.SetParameterName("p 2");
                 r.SetParameters({first, second});
                 r.SetParameterGroupName("pg1");
                 return r.SerializePayload();
             },
             "Action=ModifyClusterParameterGroup&ParameterGroupName=pg1&Parameters.member.1.ParameterName=p1&"
             "Parameters.member.1.ParameterValue=on&Parameters.member.1.ApplyType=static&"
             "Parameters.member.1.IsModifiable=true&Parameters.member.2.ParameterName=p%202&Version=2012-12-01"},
            {"ResetClusterParameterGroup",
             []
             {
                 TM::ResetClusterParameterGroupRequest r;
                 TM::Parameter p;
                 p.SetApplyType(TM::ParameterApplyType::dynamic);
                 // The parameter has no name and is still written, as a single ApplyType pair. No
                 // member of the structure is required by the writer.
                 r.AddParameters(p);
                 r.SetResetAllParameters(false);
                 r.SetParameterGroupName("pg1");
                 return r.SerializePayload();
             },
             "Action=ResetClusterParameterGroup&ParameterGroupName=pg1&ResetAllParameters=false&"
             "Parameters.member.1.ApplyType=dynamic&Version=2012-12-01"},
            {"ModifySnapshotSchedule: the identifier before the definitions",
             []
             {
                 TM::ModifySnapshotScheduleRequest r;
                 // The asterisk and the question mark are encoded as %2A and %3F. The asterisk
                 // matters because some form encoders leave it alone; such an encoder would fail
                 // this row. The expected text is split across several literals that the compiler
                 // joins.
                 r.AddScheduleDefinitions("cron(0 1 * * ? *)");
                 r.SetScheduleIdentifier("s1");
                 return r.SerializePayload();
             },
             "Action=ModifySnapshotSchedule&ScheduleIdentifier=s1&ScheduleDefinitions.member.1=cron%280%201%20%2A%20%"
             "2A%20%"
             "3F%"
             "20%2A%29&Version=2012-12-01"},
            {"RestoreTableFromClusterSnapshot",
             []
             {
                 TM::RestoreTableFromClusterSnapshotRequest r;
                 // The two escapes are the UTF-8 bytes of one accented letter, and encoding works
                 // byte by byte, giving %C3%A9. The literal ends right after the second escape; a
                 // following hexadecimal digit would be taken into that escape.
                 r.SetNewTableName("t\xC3\xA9");
                 r.SetSourceTableName("t");
                 r.SetSnapshotIdentifier("s");
                 r.SetClusterIdentifier("c");
                 return r.SerializePayload();
             },
             "Action=RestoreTableFromClusterSnapshot&ClusterIdentifier=c&SnapshotIdentifier=s&SourceTableName=t&"
             "NewTableName=t%C3%A9&Version=2012-12-01"},
        };
        // EXPECT and not ASSERT, so one wrong body does not hide the rows after it.
        for (const GoldenBody& golden : cases)
        {
            EXPECT_EQ(golden.expected, golden.body()) << golden.name;
        }
    }

    TEST(TalvenorModelTest, PasswordsStayInTheBodyAndOutOfQueryStrings)
    {
        TM::CreateClusterRequest create;
        create.SetClusterIdentifier("c1");
        // The number sign must become %23 in the body. In a URL a raw one would begin the
        // fragment, which makes it a telling character for the checks that follow.
        create.SetMasterUserPassword("Secret#1");
        create.SetMasterUsername("admin");
        EXPECT_EQ("Action=CreateCluster&ClusterIdentifier=c1&MasterUsername=admin&MasterUserPassword=Secret%231&"
                  "Version=2012-12-01",
                  create.SerializePayload());
        // The address starts with a query of its own to show that signing replaces the query
        // string and does not append to it: "old=1" is gone afterwards.
        Kiv::Http::URI uri("https://example/?old=1");
        // This differs from the body by one pair. MasterUserPassword is left out although its flag
        // is set, while MasterUsername stays, and the order of the remaining pairs is unchanged.
        create.PutToPresignedUrl(uri);
        EXPECT_EQ("?Action=CreateCluster&ClusterIdentifier=c1&MasterUsername=admin&Version=2012-12-01",
                  uri.GetQueryString());

        TM::ModifyClusterRequest modify;
        modify.SetMasterUserPassword("Secret#2");
        Kiv::Http::URI modifyUri("https://example/");
        modify.PutToPresignedUrl(modifyUri);
        // Searches the whole address and not just its query. The search text stops before the
        // number sign, so it would find the password whether that sign was encoded or not.
        EXPECT_EQ(std::string::npos, modifyUri.GetURIString().find("Secret"));
        // The counterpart of the check above: the password was really set and does reach the body,
        // so its absence from the address is not due to an empty request.
        EXPECT_NE(std::string::npos, modify.SerializePayload().find("MasterUserPassword=Secret%232&"));

        TM::CreateHsmConfigurationRequest hsm;
        // The third request with a password, under a different member name. Its query is compared
        // in full, so neither the value nor the bare name HsmPartitionPassword may appear there.
        hsm.SetHsmPartitionPassword("Secret#3");
        hsm.SetHsmPartitionName("p");
        Kiv::Http::URI hsmUri("https://example/");
        hsm.PutToPresignedUrl(hsmUri);
        EXPECT_EQ("?Action=CreateHsmConfiguration&HsmPartitionName=p&Version=2012-12-01", hsmUri.GetQueryString());

        // A request without a password puts its whole body into the query string.
        TM::DescribeClustersRequest describe;
        describe.SetClusterIdentifier("c1");
        Kiv::Http::URI describeUri("https://example/?x=y");
        describe.PutToPresignedUrl(describeUri);
        // Ties the query to SerializePayload instead of to a fixed text. The equality also shows
        // that the old "x=y" was replaced.
        EXPECT_EQ("?" + describe.SerializePayload(), describeUri.GetQueryString());
    }

    TEST(TalvenorModelTest, EveryRequestGivesTheTwoProtocolHeaders)
    {
        // The maps are compared whole, so a third header added by a request would fail as surely
        // as a missing one.
        const Kiv::Http::HeaderValueCollection expected{{"content-type", "application/x-www-form-urlencoded"},
                                                        {"x-vqr-api-version", "2012-12-01"}};
        // Three requests with very different members, one of them with none, are compared with the
        // same map. The headers do not depend on what a request holds, and no setter has to be
        // called first.
        EXPECT_EQ(expected, TM::GetClusterCredentialsRequest().GetHeaders());
        EXPECT_EQ(expected, TM::DescribeStorageRequest().GetHeaders());
        EXPECT_EQ(expected, TM::ModifyClusterRequest().GetHeaders());

        // A request's own headers are kept; "Content-Type" in capitals is another key.
        struct OwnHeaders : TM::DescribeStorageRequest
        {
            Kiv::Http::HeaderValueCollection own;
            // GetHeaders takes its starting set from this override and then adds the protocol
            // headers that are missing from it.
            Kiv::Http::HeaderValueCollection GetRequestSpecificHeaders() const override { return own; }
        };
        OwnHeaders lower;
        // Both names are already present in the lower-case form used by the protocol headers, so
        // nothing is added and neither value is replaced. Overwriting instead of filling in would
        // lose "text/plain".
        lower.own = {{"content-type", "text/plain"}, {"x-vqr-api-version", "1999"}};
        EXPECT_EQ(lower.own, lower.GetHeaders());
        OwnHeaders upper;
        upper.own = {{"Content-Type", "text/plain"}};
        // The three entries are the request's own "Content-Type" and the two protocol headers. The
        // collection compares names with case, so the first does not count as "content-type" and
        // both stand side by side.
        EXPECT_EQ(3u, upper.GetHeaders().size());
        EXPECT_EQ("application/x-www-form-urlencoded", upper.GetHeaders().at("content-type"));
    }

    TEST(TalvenorModelTest, EnumerationNamesFromRepliesAreEncodedWhenWrittenBack)
    {
        // Has to be in place before the event is read. Without it the unknown name would read 0
        // and its text would be lost, leaving nothing to write back.
        ScopedOverflowContainer container;
        // A reply names a source type the model does not know; written back, it can
        // add no member to the query.
        Element event("<Event><SourceType> cluster&amp;Action=DeleteCluster </SourceType></Event>");
        // Reading decodes the entity to an ampersand and trims the outer spaces, and after that
        // the text is turned into an enumeration value.
        TM::Event read(event.node());
        ASSERT_TRUE(read.SourceTypeHasBeenSet());
        // An unknown name is kept as its hash, cast to the enumeration. The hash is taken of the
        // trimmed and decoded text; hashing the raw text with its spaces would give a different
        // number and this comparison would fail.
        EXPECT_EQ(Kiv::Utils::HashingUtils::HashString("cluster&Action=DeleteCluster"),
                  static_cast<std::int32_t>(read.GetSourceType()));
        // The text cannot be recovered from the number itself. The mapper looks it up in the
        // container, where it was stored when the name was read.
        EXPECT_EQ("cluster&Action=DeleteCluster", TM::SourceTypeMapper::GetNameForSourceType(read.GetSourceType()));

        TM::DescribeEventsRequest request;
        request.SetSourceType(read.GetSourceType());
        // The mapper returns the text unencoded, so the request writer has to encode it. With %26
        // and %3D the second Action stays inside the value of SourceType; written raw it would be
        // a pair of its own.
        EXPECT_EQ("Action=DescribeEvents&SourceType=cluster%26Action%3DDeleteCluster&Version=2012-12-01",
                  request.SerializePayload());

        // The parameter writer encodes a kept name the same way; a known one is unchanged.
        Element parameter("<Parameter><ApplyType>Dynamic</ApplyType></Parameter>");
        TM::Parameter p(parameter.node());
        // The model knows "dynamic" but not "Dynamic", so the capital letter makes this an unknown
        // name that is kept by its hash.
        EXPECT_EQ(Kiv::Utils::HashingUtils::HashString("Dynamic"), static_cast<std::int32_t>(p.GetApplyType()));
        std::ostringstream out;
        // The prefix, the number and the suffix are joined in front of the field name:
        // "Parameters.member." with 3 and an empty suffix gives "Parameters.member.3.ApplyType=".
        // The pair ends in an ampersand because the caller goes on with further pairs.
        p.OutputToStream(out, "Parameters.member.", 3, "");
        EXPECT_EQ("Parameters.member.3.ApplyType=Dynamic&", out.str());
    }

    TEST(TalvenorModelTest, EnumerationsMapTheirNamesAndKeepUnknownOnes)
    {
        EXPECT_EQ(TM::ScheduleState::MODIFYING, TM::ScheduleStateMapper::GetScheduleStateForName("MODIFYING"));
        EXPECT_EQ(2, static_cast<int>(TM::ScheduleStateMapper::GetScheduleStateForName("ACTIVE")));
        EXPECT_EQ(3, static_cast<int>(TM::ScheduleStateMapper::GetScheduleStateForName("FAILED")));
        // The mappers have different result types, so each is wrapped in a function that returns a
        // plain number and one loop can run over them. The names must stand in the order of their
        // enumeration values, because the loop counts upwards along the list.
        const std::vector<std::pair<std::function<std::int32_t(const std::string&)>, std::vector<const char*>>> enums =
            {
                {[](const std::string& n)
                 { return static_cast<std::int32_t>(TM::ParameterApplyTypeMapper::GetParameterApplyTypeForName(n)); },
                 {"static", "dynamic"}},
                {[](const std::string& n) {
                     return static_cast<std::int32_t>(
                         TM::ReservedNodeOfferingTypeMapper::GetReservedNodeOfferingTypeForName(n));
                 },
                 {"Regular", "Upgradable"}},
                {[](const std::string& n)
                 { return static_cast<std::int32_t>(TM::ScheduleStateMapper::GetScheduleStateForName(n)); },
                 {"MODIFYING", "ACTIVE", "FAILED"}},
                {[](const std::string& n) {
                     return static_cast<std::int32_t>(
                         TM::SnapshotAttributeToSortByMapper::GetSnapshotAttributeToSortByForName(n));
                 },
                 {"SOURCE_TYPE", "TOTAL_SIZE", "CREATE_TIME"}},
                {[](const std::string& n)
                 { return static_cast<std::int32_t>(TM::SortByOrderMapper::GetSortByOrderForName(n)); },
                 {"ASC", "DESC"}},
                {[](const std::string& n)
                 { return static_cast<std::int32_t>(TM::SourceTypeMapper::GetSourceTypeForName(n)); },
                 {"cluster", "cluster-parameter-group", "cluster-security-group", "cluster-snapshot"}},
                {[](const std::string& n) {
                     return static_cast<std::int32_t>(
                         TM::TableRestoreStatusTypeMapper::GetTableRestoreStatusTypeForName(n));
                 },
                 {"PENDING", "IN_PROGRESS", "SUCCEEDED", "FAILED", "CANCELED"}},
            };
        for (const auto& mapper : enums)
        {
            // Starts at 1 because 0 is NOT_SET in these enumerations.
            std::int32_t expected = 1;
            for (const char* name : mapper.second)
            {
                // The increment inside the macro is fine, since the test library evaluates each
                // argument once. For the source types it expects "cluster" to be 1 and
                // "cluster-snapshot" to be 4, so inserting an enumerator in the middle would show
                // up here.
                EXPECT_EQ(expected++, mapper.first(name)) << name;
            }
            // Without a container an unknown name reads 0.
            EXPECT_EQ(0, mapper.first("no-such-name")) << mapper.second.front();
        }
        EXPECT_EQ("cluster-security-group",
                  TM::SourceTypeMapper::GetNameForSourceType(TM::SourceType::cluster_security_group));
        EXPECT_EQ("static",
                  TM::ParameterApplyTypeMapper::GetNameForParameterApplyType(TM::ParameterApplyType::static_));
        // NOT_SET has an empty name and no placeholder text, which is why a request that sets it
        // writes a pair with nothing after the equals sign.
        EXPECT_EQ("", TM::SortByOrderMapper::GetNameForSortByOrder(TM::SortByOrder::NOT_SET));

        // Created after the loop on purpose of order: had it stood at the top, "no-such-name"
        // would have read its hash and the checks for 0 would fail.
        ScopedOverflowContainer container;
        const TM::ScheduleState odd = TM::ScheduleStateMapper::GetScheduleStateForName("PAUSED");
        EXPECT_EQ(Kiv::Utils::HashingUtils::HashString("PAUSED"), static_cast<std::int32_t>(odd));
        EXPECT_EQ("PAUSED", TM::ScheduleStateMapper::GetNameForScheduleState(odd));
        // Names match by hash, so case counts.
        EXPECT_NE(TM::SortByOrder::ASC, TM::SortByOrderMapper::GetSortByOrderForName("asc"));
    }

    TEST(TalvenorModelTest, GetClusterCredentialsReadsEitherEnvelope)
    {
        // Both envelopes share this text. It carries line breaks and spaces around the user name,
        // an entity in the password, and a metadata element of its own whose id "inner" differs
        // from the outer one, so the checks can tell which of the two was read.
        const std::string members = "<DbUser>\n   IAM:alice \n</DbUser><DbPassword>p&amp;w</DbPassword>"
                                    "<Expiration>2030-01-02T03:04:05Z</Expiration>"
                                    "<ResponseMetadata><RequestId>inner</RequestId></ResponseMetadata>";
        const std::string metadata = "<ResponseMetadata><RequestId> r-1 </RequestId></ResponseMetadata>";
        // The usual form: the root is the response, the result element is its child, and the
        // metadata is a sibling of the result element.
        TM::GetClusterCredentialsResult wrapped(Parse("<GetClusterCredentialsResponse><GetClusterCredentialsResult>" +
                                                      members + "</GetClusterCredentialsResult>" + metadata +
                                                      "</GetClusterCredentialsResponse>"));
        // The other form: the result element is itself the root. The reader has to test the root's
        // name before it searches the children.
        TM::GetClusterCredentialsResult rooted(
            Parse("<GetClusterCredentialsResult>" + members + "</GetClusterCredentialsResult>"));
        // Runs one set of checks over both objects through pointers, so the two envelopes cannot
        // come to be tested differently.
        for (const TM::GetClusterCredentialsResult* result : {&wrapped, &rooted})
        {
            EXPECT_EQ("IAM:alice", result->GetDbUser());
            EXPECT_EQ("p&w", result->GetDbPassword());
            EXPECT_EQ(Iso("2030-01-02T03:04:05Z"), result->GetExpiration());
        }
        // The metadata is looked up among the children of the root, so the id beside the result
        // element is taken and "inner" is passed over. The spaces around the id are trimmed.
        EXPECT_EQ("r-1", wrapped.GetResponseMetadata().GetRequestId());
        // The result's own child counts when the result element is the root.
        EXPECT_EQ("inner", rooted.GetResponseMetadata().GetRequestId());

        // A metadata element inside the result element is not the reply's.
        TM::GetClusterCredentialsResult inside(
            Parse("<R><GetClusterCredentialsResult>" + members + "</GetClusterCredentialsResult></R>"));
        // Here the root has no metadata child, and the reader does not go down into the result
        // element to find one. The id stays unset instead of becoming "inner".
        EXPECT_FALSE(inside.GetResponseMetadata().RequestIdHasBeenSet());

        TM::GetClusterCredentialsResult badDate(Parse(
            "<R><GetClusterCredentialsResult><Expiration>tomorrow</Expiration></GetClusterCredentialsResult></R>"));
        // A date that cannot be parsed does not stop the reading or throw. The DateTime is kept in
        // its failed state, so a caller has to ask WasParseSuccessful before using it.
        EXPECT_FALSE(badDate.GetExpiration().WasParseSuccessful());
        EXPECT_EQ("", badDate.GetDbUser());

        // Placed after the earlier results were built, so the messages they logged are not counted
        // below. The level must be low enough to let the request id messages through.
        KivTest::ScopedCapture capture(Kiv::Utils::Logging::LogLevel::Debug);
        TM::GetClusterCredentialsResult other(Parse("<Other><DbUser>x</DbUser>" + metadata + "</Other>"));
        // The root is neither the result element nor a parent of one, so its DbUser child is not
        // read. The request id is still found, because the metadata lookup depends on the root and
        // not on the result element.
        EXPECT_EQ("", other.GetDbUser());
        EXPECT_EQ("r-1", other.GetResponseMetadata().GetRequestId());
        // The id is logged once for the reply, already trimmed, and the next line shows that the
        // entry names the result class it came from.
        EXPECT_EQ(1u, capture.log->Messages("x-vqrn-request-id: r-1").size());
        EXPECT_NE(std::string::npos, capture.log->Text().find("Kiv::Talvenor::Model::GetClusterCredentialsResult"));
        // No password reaches the log.
        EXPECT_EQ(std::string::npos, capture.log->Text().find("p&w"));

        TM::GetClusterCredentialsResult empty(Parse(""));
        // Still one message, the one from the reply above. An empty document has no root, so
        // nothing is read and no line with an empty id is added.
        EXPECT_EQ(1u, capture.log->Messages("x-vqrn-request-id").size());
        EXPECT_EQ("", empty.GetDbPassword());
    }

    TEST(TalvenorModelTest, DescribeClustersReadsEveryClusterWithItsRecords)
    {
        ScopedOverflowContainer container;
        // This record mixes good values with odd ones on purpose: padded texts, a number with a
        // letter behind it, a yes where a boolean is due, list items under a wrong name, empty
        // elements, a bad date and an element the model does not have. The checks below pick these
        // up one by one, so a change here needs a matching change there.
        const std::string cluster =
            "<Cluster>"
            "  <ClusterIdentifier> examplecluster </ClusterIdentifier>"
            "  <Endpoint><Address>10.0.0.5</Address><Port> 5439 </Port></Endpoint>"
            "  <ClusterCreateTime>2019-01-02T03:04:05.123Z</ClusterCreateTime>"
            "  <NumberOfNodes>2x</NumberOfNodes>"
            "  <Encrypted>TRUE</Encrypted><PubliclyAccessible>yes</PubliclyAccessible>"
            "  <ClusterSecurityGroups><ClusterSecurityGroup><ClusterSecurityGroupName>sg</ClusterSecurityGroupName>"
            "    </ClusterSecurityGroup></ClusterSecurityGroups>"
            "  <VpcSecurityGroups><VpcSecurityGroup><VpcSecurityGroupId>vpc-1</VpcSecurityGroupId></VpcSecurityGroup>"
            "    "
            "<VpcSecurityGroupMembership><VpcSecurityGroupId>skipped</VpcSecurityGroupId></VpcSecurityGroupMembership>"
            "    <VpcSecurityGroup><Status>active</Status></VpcSecurityGroup></VpcSecurityGroups>"
            "  <ClusterParameterGroups><ClusterParameterGroup><ParameterGroupName>pg</ParameterGroupName>"
            "    <ClusterParameterStatusList><member><ParameterName>a</ParameterName></member>"
            "    <member><ParameterName>b</ParameterName></member></ClusterParameterStatusList>"
            "    </ClusterParameterGroup></ClusterParameterGroups>"
            "  <PendingModifiedValues><MasterUserPassword>****</MasterUserPassword><NumberOfNodes>4</NumberOfNodes>"
            "    </PendingModifiedValues>"
            "  <RestoreStatus><SnapshotSizeInMegaBytes>8589934592</SnapshotSizeInMegaBytes>"
            "    <CurrentRestoreRateInMegaBytesPerSecond>1.5</CurrentRestoreRateInMegaBytesPerSecond></RestoreStatus>"
            "  "
            "<ClusterNodes><member><NodeRole>LEADER</NodeRole></member><member><NodeRole>COMPUTE-0</NodeRole></member>"
            "    <member><NodeRole>COMPUTE-1</NodeRole></member><ClusterNode><NodeRole>x</NodeRole></ClusterNode>"
            "  </ClusterNodes>"
            "  <Tags><Tag><Key> env </Key><Value/></Tag><Tag><Key>k2</Key></Tag></Tags>"
            "  <IamRoles><ClusterIamRole><IamRoleZid>zid:r</IamRoleZid></ClusterIamRole></IamRoles>"
            "  <PendingActions/>"
            "  <DeferredMaintenanceWindows><DeferredMaintenanceWindow><DeferMaintenanceStartTime>bad"
            "    </DeferMaintenanceStartTime></DeferredMaintenanceWindow></DeferredMaintenanceWindows>"
            "  <SnapshotScheduleState>ACTIVE</SnapshotScheduleState>"
            "  <ResizeInfo><AllowCancelResize>1</AllowCancelResize></ResizeInfo>"
            "  <Unknown>ignored</Unknown>"
            "</Cluster>";
        // The list holds the full record, an element with another name, a short record and an
        // empty one. The marker follows the list and contains characters that are encoded when
        // they are written into a request but are read as they are.
        TM::DescribeClustersResult result(
            Parse("<DescribeClustersResponse><DescribeClustersResult><Clusters>" + cluster +
                  "<Other/><Cluster><ClusterIdentifier>second</ClusterIdentifier>"
                  "<SnapshotScheduleState>PAUSED</SnapshotScheduleState></Cluster>"
                  "<Cluster/></Clusters><Marker>next/=</Marker></DescribeClustersResult>"
                  "<ResponseMetadata><RequestId>rid</RequestId></ResponseMetadata></DescribeClustersResponse>"));
        // Three and not four: the element named Other is skipped, while the empty Cluster counts.
        // ASSERT is needed because the indexes used below would otherwise run past the end.
        ASSERT_EQ(3u, result.GetClusters().size());
        EXPECT_EQ("next/=", result.GetMarker());
        EXPECT_EQ("rid", result.GetResponseMetadata().GetRequestId());

        // The sign-in copies the first cluster.
        const TM::Cluster first = result.GetClusters()[0];
        // Checked on a copy of the record, so the nested records and lists below also have to
        // survive copying.
        EXPECT_EQ("examplecluster", first.GetClusterIdentifier());
        EXPECT_TRUE(first.EndpointHasBeenSet());
        EXPECT_EQ("10.0.0.5", first.GetEndpoint().GetAddress());
        EXPECT_EQ(5439, first.GetEndpoint().GetPort());
        EXPECT_TRUE(first.GetEndpoint().PortHasBeenSet());
        EXPECT_TRUE(first.GetClusterCreateTime().WasParseSuccessful());
        // The text is "2x". The conversion takes the leading digits and ignores the rest.
        EXPECT_EQ(2, first.GetNumberOfNodes());
        // "TRUE" reads as true, so the comparison ignores case. "yes" in the next member is not a
        // recognised true and reads false, yet its flag is raised because the element was present.
        // A flag tells that a value came, not that it was a good one.
        EXPECT_TRUE(first.GetEncrypted());
        EXPECT_FALSE(first.GetPubliclyAccessible());
        EXPECT_TRUE(first.PubliclyAccessibleHasBeenSet());
        ASSERT_EQ(1u, first.GetClusterSecurityGroups().size());
        EXPECT_EQ("sg", first.GetClusterSecurityGroups()[0].GetClusterSecurityGroupName());
        // Two of the three children count. The middle one has a different element name and is
        // skipped, so index 1 is the group that has a status and no id.
        ASSERT_EQ(2u, first.GetVpcSecurityGroups().size());
        EXPECT_EQ("vpc-1", first.GetVpcSecurityGroups()[0].GetVpcSecurityGroupId());
        EXPECT_FALSE(first.GetVpcSecurityGroups()[1].VpcSecurityGroupIdHasBeenSet());
        EXPECT_EQ("active", first.GetVpcSecurityGroups()[1].GetStatus());
        ASSERT_EQ(1u, first.GetClusterParameterGroups().size());
        ASSERT_EQ(2u, first.GetClusterParameterGroups()[0].GetClusterParameterStatusList().size());
        EXPECT_EQ("b", first.GetClusterParameterGroups()[0].GetClusterParameterStatusList()[1].GetParameterName());
        EXPECT_EQ(4, first.GetPendingModifiedValues().GetNumberOfNodes());
        // The value is two to the power of 33, which does not fit in 32 bits, so both the
        // conversion and the member have to be 64 bits wide.
        EXPECT_EQ(8589934592LL, first.GetRestoreStatus().GetSnapshotSizeInMegaBytes());
        EXPECT_DOUBLE_EQ(1.5, first.GetRestoreStatus().GetCurrentRestoreRateInMegaBytesPerSecond());
        // The item name differs from list to list. Here items are "member" children and the one
        // called ClusterNode is skipped, while the security groups above are read by their own
        // record name.
        ASSERT_EQ(3u, first.GetClusterNodes().size());
        EXPECT_EQ("COMPUTE-1", first.GetClusterNodes()[2].GetNodeRole());
        ASSERT_EQ(2u, first.GetTags().size());
        EXPECT_EQ("env", first.GetTags()[0].GetKey());
        // An empty Value element and a missing one are kept apart. The first tag has a value that
        // is set and empty; the second, without the element, has its flag down.
        EXPECT_TRUE(first.GetTags()[0].ValueHasBeenSet());
        EXPECT_EQ("", first.GetTags()[0].GetValue());
        EXPECT_FALSE(first.GetTags()[1].ValueHasBeenSet());
        EXPECT_EQ("zid:r", first.GetIamRoles()[0].GetIamRoleZid());
        // An empty list element raises the flag and leaves the list empty, which lets a caller
        // tell "none" from "not reported".
        EXPECT_TRUE(first.PendingActionsHasBeenSet());
        EXPECT_TRUE(first.GetPendingActions().empty());
        const TM::DeferredMaintenanceWindow& window = first.GetDeferredMaintenanceWindows()[0];
        // The same rule for dates: the element was there, so the flag is up, and the failed parse
        // is visible just in the date itself.
        EXPECT_TRUE(window.DeferMaintenanceStartTimeHasBeenSet());
        EXPECT_FALSE(window.GetDeferMaintenanceStartTime().WasParseSuccessful());
        EXPECT_EQ(TM::ScheduleState::ACTIVE, first.GetSnapshotScheduleState());
        // The text is "1", the second spelling that reads as true.
        EXPECT_TRUE(first.GetResizeInfo().GetAllowCancelResize());
        EXPECT_FALSE(first.HsmStatusHasBeenSet());

        const TM::Cluster& second = result.GetClusters()[1];
        // This name is unknown to the model, so the container created at the top of the test must
        // still be alive at this point. The text comes from there.
        EXPECT_EQ("PAUSED", TM::ScheduleStateMapper::GetNameForScheduleState(second.GetSnapshotScheduleState()));
        EXPECT_FALSE(second.EndpointHasBeenSet());
        // The second cluster has no endpoint, but the getter still returns a default one with port
        // 0. A caller who needs to know whether an endpoint came must ask the flag.
        EXPECT_EQ(0, second.GetEndpoint().GetPort());
        EXPECT_FALSE(second.TagsHasBeenSet());
        // The empty element gives a record with nothing set; it is not dropped from the list.
        EXPECT_FALSE(result.GetClusters()[2].ClusterIdentifierHasBeenSet());

        TM::DescribeClustersResult none(Parse("<R><DescribeClustersResult><Clusters/></DescribeClustersResult></R>"));
        EXPECT_TRUE(none.GetClusters().empty());
    }

    TEST(TalvenorModelTest, ResultsReadTheirListsNumbersAndDates)
    {
        // Lists whose items are "member" children; numbers past 32 bits; bad numbers read what the conversion gives.
        const std::string resize = "<ImportTablesCompleted><member> t1 </member><other>x</other><member>t2</member>"
                                   "</ImportTablesCompleted><ImportTablesInProgress/>"
                                   "<TargetNumberOfNodes>abc</TargetNumberOfNodes>"
                                   "<TotalResizeDataInMegaBytes>8589934593</TotalResizeDataInMegaBytes>"
                                   "<AvgResizeRateInMegaBytesPerSecond> 2.25 </AvgResizeRateInMegaBytesPerSecond>"
                                   "<EstimatedTimeToCompletionInSeconds>-1</EstimatedTimeToCompletionInSeconds>"
                                   "<Message>a &lt;b&gt;</Message>";
        TM::CancelResizeResult cancel(Parse("<R><CancelResizeResult>" + resize + "</CancelResizeResult></R>"));
        // The child called "other" is skipped and the padding around t1 is trimmed, so trimming
        // applies to list items as it does to single members.
        EXPECT_EQ((std::vector<std::string>{"t1", "t2"}), cancel.GetImportTablesCompleted());
        EXPECT_TRUE(cancel.GetImportTablesInProgress().empty());
        // The text "abc" has no leading digits and reads 0, with no error. The value alone cannot
        // be told from a real 0.
        EXPECT_EQ(0, cancel.GetTargetNumberOfNodes());
        EXPECT_EQ(8589934593LL, cancel.GetTotalResizeDataInMegaBytes());
        EXPECT_DOUBLE_EQ(2.25, cancel.GetAvgResizeRateInMegaBytesPerSecond());
        EXPECT_EQ(-1, cancel.GetEstimatedTimeToCompletionInSeconds());
        EXPECT_EQ("a <b>", cancel.GetMessage());

        TM::BatchDeleteClusterSnapshotsResult batch(Parse(
            "<BatchDeleteClusterSnapshotsResult><Resources><String>s1</String><member>no</member><String>s2</String>"
            "</Resources><Errors><SnapshotErrorMessage><SnapshotIdentifier>s3</SnapshotIdentifier>"
            "<FailureCode>NotFound</FailureCode></SnapshotErrorMessage></Errors></BatchDeleteClusterSnapshotsResult>"));
        // In this list the items are called String, and here it is the "member" child that is
        // passed over. The result element is also the root of this reply.
        EXPECT_EQ((std::vector<std::string>{"s1", "s2"}), batch.GetResources());
        ASSERT_EQ(1u, batch.GetErrors().size());
        EXPECT_EQ("NotFound", batch.GetErrors()[0].GetFailureCode());
        EXPECT_FALSE(batch.GetErrors()[0].FailureReasonHasBeenSet());

        TM::CreateSnapshotScheduleResult schedule(Parse(
            "<R><CreateSnapshotScheduleResult><ScheduleDefinitions><ScheduleDefinition>rate(1 "
            "hour)</ScheduleDefinition>"
            "</ScheduleDefinitions><NextInvocations><SnapshotTime>2020-01-01T00:00:00Z</SnapshotTime>"
            "<SnapshotTime>soon</SnapshotTime><SnapshotTime> 2020-01-02T00:00:00Z </SnapshotTime></NextInvocations>"
            "<AssociatedClusters><ClusterAssociatedToSchedule><ScheduleAssociationState>MODIFYING"
            "</ScheduleAssociationState></ClusterAssociatedToSchedule></AssociatedClusters>"
            "</CreateSnapshotScheduleResult></R>"));
        EXPECT_EQ((std::vector<std::string>{"rate(1 hour)"}), schedule.GetScheduleDefinitions());
        // The entry "soon" stays in the list as a failed date and is not dropped, so the valid
        // date after it keeps index 2. Its padding is trimmed before parsing.
        ASSERT_EQ(3u, schedule.GetNextInvocations().size());
        EXPECT_EQ(Iso("2020-01-01T00:00:00Z"), schedule.GetNextInvocations()[0]);
        EXPECT_FALSE(schedule.GetNextInvocations()[1].WasParseSuccessful());
        EXPECT_EQ(Iso("2020-01-02T00:00:00Z"), schedule.GetNextInvocations()[2]);
        // The reply lists one associated cluster but gives no count element. The count is not
        // worked out from the list; it keeps its default of 0.
        EXPECT_EQ(0, schedule.GetAssociatedClusterCount());
        EXPECT_EQ(TM::ScheduleState::MODIFYING, schedule.GetAssociatedClusters()[0].GetScheduleAssociationState());

        TM::DescribeStorageResult storage(Parse("<R><DescribeStorageResult><TotalBackupSizeInMegaBytes> 12.5 "
                                                "</TotalBackupSizeInMegaBytes></DescribeStorageResult></R>"));
        EXPECT_DOUBLE_EQ(12.5, storage.GetTotalBackupSizeInMegaBytes());
        EXPECT_DOUBLE_EQ(0.0, storage.GetTotalProvisionedStorageInMegaBytes());

        TM::DescribeLoggingStatusResult logging(
            Parse("<DescribeLoggingStatusResult><LoggingEnabled>true</LoggingEnabled><BucketName>b</BucketName>"
                  "<LastSuccessfulDeliveryTime>2020-01-01T00:00:00Z</LastSuccessfulDeliveryTime>"
                  "</DescribeLoggingStatusResult>"));
        EXPECT_TRUE(logging.GetLoggingEnabled());
        EXPECT_EQ(Iso("2020-01-01T00:00:00Z"), logging.GetLastSuccessfulDeliveryTime());
        // No failure time was in the reply, so the member equals a default DateTime. The members
        // that were present are not affected.
        EXPECT_EQ(Kiv::Utils::DateTime(), logging.GetLastFailureTime());

        TM::DescribeEventsResult events(
            Parse("<R><DescribeEventsResult><Events><Event><SourceType> cluster-security-group </SourceType>"
                  "<EventCategories><EventCategory>a</EventCategory><Other/><EventCategory>b</EventCategory></"
                  "EventCategories>"
                  "<Date>2020-05-06T07:08:09Z</Date></Event><Event><SourceType>unknown</SourceType></Event></Events>"
                  "</DescribeEventsResult></R>"));
        ASSERT_EQ(2u, events.GetEvents().size());
        // The name is padded in the reply. It has to be trimmed before it is looked up, since
        // names are matched by hash and a space would make it an unknown one.
        EXPECT_EQ(TM::SourceType::cluster_security_group, events.GetEvents()[0].GetSourceType());
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), events.GetEvents()[0].GetEventCategories());
        // Without an overflow container an unknown name reads 0, its flag set.
        EXPECT_EQ(TM::SourceType::NOT_SET, events.GetEvents()[1].GetSourceType());
        EXPECT_TRUE(events.GetEvents()[1].SourceTypeHasBeenSet());

        // The Marker is read wherever it stands among the result's children.
        TM::DescribeTagsResult tags(
            Parse("<R><DescribeTagsResult><TaggedResources><TaggedResource><Tag><Key>k</Key><Value>v</Value></Tag>"
                  "<ResourceName>res</ResourceName></TaggedResource></TaggedResources><Marker>m</Marker>"
                  "</DescribeTagsResult></R>"));
        // The tag is a single nested record here and not an item of a list, so it is read directly
        // from its element and has a flag of its own.
        ASSERT_EQ(1u, tags.GetTaggedResources().size());
        EXPECT_EQ("v", tags.GetTaggedResources()[0].GetTag().GetValue());
        EXPECT_TRUE(tags.GetTaggedResources()[0].TagHasBeenSet());
        EXPECT_FALSE(tags.GetTaggedResources()[0].ResourceTypeHasBeenSet());
        EXPECT_EQ("m", tags.GetMarker());

        TM::DescribeClusterParametersResult parameters(
            Parse("<R><DescribeClusterParametersResult><Marker>m2</Marker><Parameters><Parameter><ParameterName>a</"
                  "ParameterName>"
                  "<ApplyType>dynamic</ApplyType><IsModifiable>1</IsModifiable></Parameter><Parameter><ParameterName>b"
                  "</ParameterName><IsModifiable>no</IsModifiable></Parameter><Parameter/></Parameters>"
                  "</DescribeClusterParametersResult></R>"));
        // The last Parameter element is empty and still counts. In this reply the marker stands
        // before the list, in the previous one after it.
        ASSERT_EQ(3u, parameters.GetParameters().size());
        EXPECT_EQ(TM::ParameterApplyType::dynamic, parameters.GetParameters()[0].GetApplyType());
        EXPECT_TRUE(parameters.GetParameters()[0].GetIsModifiable());
        // "no" reads false with its flag raised, which the next line confirms; the "1" of the
        // first parameter reads true.
        EXPECT_FALSE(parameters.GetParameters()[1].GetIsModifiable());
        EXPECT_TRUE(parameters.GetParameters()[1].IsModifiableHasBeenSet());
        EXPECT_EQ("m2", parameters.GetMarker());

        TM::RestoreTableFromClusterSnapshotResult restore(
            Parse("<R><RestoreTableFromClusterSnapshotResult><TableRestoreStatus><Status>IN_PROGRESS</Status>"
                  "<RequestTime>bad</RequestTime><TotalDataInMegaBytes>12x</TotalDataInMegaBytes></TableRestoreStatus>"
                  "</RestoreTableFromClusterSnapshotResult></R>"));
        EXPECT_EQ(TM::TableRestoreStatusType::IN_PROGRESS, restore.GetTableRestoreStatus().GetStatus());
        EXPECT_TRUE(restore.GetTableRestoreStatus().RequestTimeHasBeenSet());
        EXPECT_FALSE(restore.GetTableRestoreStatus().GetRequestTime().WasParseSuccessful());
        // "12x" reads 12, by the same leading-digits rule as the node count of a cluster.
        EXPECT_EQ(12, restore.GetTableRestoreStatus().GetTotalDataInMegaBytes());

        // A root with no result element: a default cluster, the request id still read.
        TM::ModifyClusterResult modify(
            Parse("<ModifyClusterResponse><ResponseMetadata><RequestId>r</RequestId></ResponseMetadata>"
                  "<Cluster><ClusterIdentifier>c</ClusterIdentifier></Cluster></ModifyClusterResponse>"));
        // A Cluster element is present, but directly under the root. Members are read from the
        // result element and nowhere else, so it is not picked up.
        EXPECT_FALSE(modify.GetCluster().ClusterIdentifierHasBeenSet());
        EXPECT_EQ("r", modify.GetResponseMetadata().GetRequestId());
    }

    TEST(TalvenorModelTest, RecordsReadByTheRecordRules)
    {
        // A null element changes nothing.
        TM::Snapshot snapshot;
        snapshot.SetSnapshotIdentifier("kept");
        // Assigning a node reads it into the existing object and does not start from a fresh one.
        // That is why the identifier set before survives a node that holds nothing.
        snapshot = Kiv::Utils::Xml::XmlNode();
        EXPECT_EQ("kept", snapshot.GetSnapshotIdentifier());

        // Only the first element of a name is read; lists are appended to, never cleared.
        Element first("<Snapshot><Status>one</Status><Status>two</Status><Tags><Tag><Key>a</Key></Tag></Tags>"
                      "<RestorableNodeTypes><NodeType>dc2</NodeType><member>x</member></RestorableNodeTypes>"
                      "<TotalBackupSizeInMegaBytes>1.5</TotalBackupSizeInMegaBytes>"
                      "<EstimatedSecondsToCompletion>-1</EstimatedSecondsToCompletion>"
                      "<AccountsWithRestoreAccess/></Snapshot>");
        // Two Status elements are in the fragment and the first one wins. In the node types the
        // item name is NodeType, so the "member" child is skipped.
        snapshot = first.node();
        EXPECT_EQ("one", snapshot.GetStatus());
        EXPECT_EQ((std::vector<std::string>{"dc2"}), snapshot.GetRestorableNodeTypes());
        EXPECT_DOUBLE_EQ(1.5, snapshot.GetTotalBackupSizeInMegaBytes());
        EXPECT_EQ(-1, snapshot.GetEstimatedSecondsToCompletion());
        EXPECT_TRUE(snapshot.AccountsWithRestoreAccessHasBeenSet());
        EXPECT_TRUE(snapshot.GetAccountsWithRestoreAccess().empty());
        Element second("<Snapshot><Tags><Tag><Key>b</Key></Tag></Tags></Snapshot>");
        // The second fragment is read on top of the first: the tag "b" is added behind "a", and
        // Status keeps "one" because this fragment has no such element. Code that reuses a record
        // for a new reply would therefore collect the old tags too.
        snapshot = second.node();
        ASSERT_EQ(2u, snapshot.GetTags().size());
        EXPECT_EQ("b", snapshot.GetTags()[1].GetKey());
        EXPECT_EQ("one", snapshot.GetStatus());

        // A moved-from record keeps its flags and numbers; its texts and lists go with the move.
        TM::Cluster source;
        source.SetClusterIdentifier("c1");
        source.SetNumberOfNodes(3);
        source.SetTags({MakeTag("a", "1"), MakeTag("b", "2")});
        TM::Cluster copy = source;
        // The copy is moved from and then looked at again below. The checks touch just its flags
        // and its number, because what a moved-from text or list holds is not something to rely
        // on.
        TM::Cluster moved = std::move(copy);
        EXPECT_EQ("c1", moved.GetClusterIdentifier());
        EXPECT_EQ(2u, moved.GetTags().size());
        EXPECT_TRUE(copy.ClusterIdentifierHasBeenSet());
        EXPECT_TRUE(copy.TagsHasBeenSet());
        EXPECT_EQ(3, copy.GetNumberOfNodes());
        // A copy is its own: changing it leaves the source alone.
        TM::Cluster other = source;
        // Changes the new record and then counts the source's tags. A list shared between the two
        // would give 3.
        other.AddTags(MakeTag("c", "3"));
        EXPECT_EQ(2u, source.GetTags().size());
    }

    TEST(TalvenorModelTest, ARequestCopyWritesTheSameBody)
    {
        TM::CreateClusterRequest request;
        request.SetClusterIdentifier("c1");
        request.AddTags(MakeTag("k", "v"));
        // The handler is set before copying so the test can show that settings held outside the
        // model's own members travel with the copy as well.
        request.SetRequestRetryHandler([](const Kiv::VelmarWebServiceRequest&) {});
        // From here on the original is changed in both ways that matter, by replacing a text and
        // by adding to a list. Neither change may appear in the copy's body.
        auto copy = std::make_unique<TM::CreateClusterRequest>(request);
        request.SetClusterIdentifier("changed");
        request.AddTags(MakeTag("k2", "v2"));
        EXPECT_EQ(
            "Action=CreateCluster&ClusterIdentifier=c1&Tags.member.1.Key=k&Tags.member.1.Value=v&Version=2012-12-01",
            copy->SerializePayload());
        EXPECT_TRUE(static_cast<bool>(copy->GetRequestRetryHandler()));
        // The name is a C string, so it is compared by content and not by address. It matches the
        // Action value at the start of the body.
        EXPECT_STREQ("CreateCluster", copy->GetServiceRequestName());
    }

    TEST(TalvenorModelTest, ManyClustersKeepDocumentOrderAndOutcomesCarryErrors)
    {
        std::string clusters;
        // Enough records to make the list grow many times while it is filled, with a numbered name
        // and a numbered tag in each. A record that was lost, swapped or damaged while being moved
        // would show by its number.
        for (int i = 0; i < 300; ++i)
        {
            clusters += "<Cluster><ClusterIdentifier>c" + std::to_string(i) + "</ClusterIdentifier><Tags><Tag><Key>k" +
                        std::to_string(i) + "</Key></Tag></Tags></Cluster>";
        }
        TM::DescribeClustersResult result(
            Parse("<R><DescribeClustersResult><Clusters>" + clusters + "</Clusters></DescribeClustersResult></R>"));
        ASSERT_EQ(300u, result.GetClusters().size());
        for (int i = 0; i < 300; ++i)
        {
            ASSERT_EQ("c" + std::to_string(i), result.GetClusters()[i].GetClusterIdentifier());
            // Checks the nested tag together with the identifier, so the tag is known to belong to
            // the same cluster. ASSERT stops at the first mismatch instead of reporting hundreds.
            ASSERT_EQ("k" + std::to_string(i), result.GetClusters()[i].GetTags().at(0).GetKey());
        }

        // An outcome built from an error holds the error as it came and a default result.
        using Error = Kiv::Client::KIVError<Kiv::Client::CoreErrors>;
        // The arguments are the error type, the exception name, the message and whether a retry
        // makes sense. The checks below read these back one by one from the outcome.
        Error error(Kiv::Client::CoreErrors::THROTTLING, "Throttling", "slow down", true);
        error.SetResponseCode(static_cast<Kiv::Http::HttpResponseCode>(400));
        error.SetResponseHeaders({{"x-vqrn-request-id", "r1"}});
        // The error is moved in and must be read through the outcome from now on.
        Kiv::Utils::Outcome<TM::DescribeClustersResult, Error> failed(std::move(error));
        EXPECT_FALSE(failed.IsSuccess());
        EXPECT_EQ(Kiv::Client::CoreErrors::THROTTLING, failed.GetError().GetErrorType());
        EXPECT_EQ("Throttling", failed.GetError().GetExceptionName());
        EXPECT_EQ("slow down", failed.GetError().GetMessage());
        EXPECT_EQ("r1", failed.GetError().GetResponseHeaders().at("x-vqrn-request-id"));
        EXPECT_EQ(400, static_cast<int>(failed.GetError().GetResponseCode()));
        EXPECT_TRUE(failed.GetError().ShouldRetry());
        // Asking a failed outcome for its result is allowed and gives a default one. An empty list
        // here does not mean that there are no clusters, so IsSuccess has to be asked first.
        EXPECT_TRUE(failed.GetResult().GetClusters().empty());
        EXPECT_FALSE(failed.GetResult().GetResponseMetadata().RequestIdHasBeenSet());

        // The result is moved, not copied, so its clusters now belong to the outcome. This is the
        // last use of the original, and the count below shows that the list arrived whole.
        Kiv::Utils::Outcome<TM::DescribeClustersResult, Error> succeeded(std::move(result));
        EXPECT_TRUE(succeeded.IsSuccess());
        EXPECT_EQ(300u, succeeded.GetResult().GetClusters().size());
    }
}
