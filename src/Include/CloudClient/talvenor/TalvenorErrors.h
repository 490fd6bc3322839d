/*
 * Gives the management API's failures one numbering that also covers the runtime's own errors, and
 * ties the service's error names to it. The macro list drives the enum: its order fixes the codes,
 * while the strings are the names as the service spells them. At run time a name goes to the
 * mapper, which answers with an error typed on the runtime's enum, so a service code travels as a
 * plain number in that type and reads back through the service's enum. The marshaller alias binds
 * the mapper at compile time as a template argument, so no object has to be registered or kept
 * alive.
 */
#ifndef KIV_CLOUDCLIENT_TALVENOR_TALVENORERRORS_H
#define KIV_CLOUDCLIENT_TALVENOR_TALVENORERRORS_H

// The management API's error codes: the runtime's own under the same numbers,
// then the service's from 129 in the order of the list below; and the
// marshaller that knows the service's names.

#include "CloudClient/core/client/CoreErrors.h"
#include "CloudClient/core/client/KIVError.h"
#include "CloudClient/core/client/KIVErrorMarshaller.h"

#include <cstdint>

/// The service's errors in code order, from 129: X(enumerator, error name).
#define KIV_TALVENOR_ERRORS(X)                                                                                         \
    X(ACCESS_TO_SNAPSHOT_DENIED_FAULT, "AccessToSnapshotDenied")                                                       \
    X(AUTHORIZATION_ALREADY_EXISTS_FAULT, "AuthorizationAlreadyExists")                                                \
    X(AUTHORIZATION_NOT_FOUND_FAULT, "AuthorizationNotFound")                                                          \
    X(AUTHORIZATION_QUOTA_EXCEEDED_FAULT, "AuthorizationQuotaExceeded")                                                \
    X(BATCH_DELETE_REQUEST_SIZE_EXCEEDED_FAULT, "BatchDeleteRequestSizeExceeded")                                      \
    X(BATCH_MODIFY_CLUSTER_SNAPSHOTS_LIMIT_EXCEEDED_FAULT, "BatchModifyClusterSnapshotsLimitExceededFault")            \
    X(BUCKET_NOT_FOUND_FAULT, "BucketNotFoundFault")                                                                   \
    X(CLUSTER_ALREADY_EXISTS_FAULT, "ClusterAlreadyExists")                                                            \
    X(CLUSTER_NOT_FOUND_FAULT, "ClusterNotFound")                                                                      \
    X(CLUSTER_ON_LATEST_REVISION_FAULT, "ClusterOnLatestRevision")                                                     \
    X(CLUSTER_PARAMETER_GROUP_ALREADY_EXISTS_FAULT, "ClusterParameterGroupAlreadyExists")                              \
    X(CLUSTER_PARAMETER_GROUP_NOT_FOUND_FAULT, "ClusterParameterGroupNotFound")                                        \
    X(CLUSTER_PARAMETER_GROUP_QUOTA_EXCEEDED_FAULT, "ClusterParameterGroupQuotaExceeded")                              \
    X(CLUSTER_QUOTA_EXCEEDED_FAULT, "ClusterQuotaExceeded")                                                            \
    X(CLUSTER_SECURITY_GROUP_ALREADY_EXISTS_FAULT, "ClusterSecurityGroupAlreadyExists")                                \
    X(CLUSTER_SECURITY_GROUP_NOT_FOUND_FAULT, "ClusterSecurityGroupNotFound")                                          \
    X(CLUSTER_SECURITY_GROUP_QUOTA_EXCEEDED_FAULT, "QuotaExceeded.ClusterSecurityGroup")                               \
    X(CLUSTER_SNAPSHOT_ALREADY_EXISTS_FAULT, "ClusterSnapshotAlreadyExists")                                           \
    X(CLUSTER_SNAPSHOT_NOT_FOUND_FAULT, "ClusterSnapshotNotFound")                                                     \
    X(CLUSTER_SNAPSHOT_QUOTA_EXCEEDED_FAULT, "ClusterSnapshotQuotaExceeded")                                           \
    X(CLUSTER_SUBNET_GROUP_ALREADY_EXISTS_FAULT, "ClusterSubnetGroupAlreadyExists")                                    \
    X(CLUSTER_SUBNET_GROUP_NOT_FOUND_FAULT, "ClusterSubnetGroupNotFoundFault")                                         \
    X(CLUSTER_SUBNET_GROUP_QUOTA_EXCEEDED_FAULT, "ClusterSubnetGroupQuotaExceeded")                                    \
    X(CLUSTER_SUBNET_QUOTA_EXCEEDED_FAULT, "ClusterSubnetQuotaExceededFault")                                          \
    X(COPY_TO_REGION_DISABLED_FAULT, "CopyToRegionDisabledFault")                                                      \
    X(DEPENDENT_SERVICE_REQUEST_THROTTLING_FAULT, "DependentServiceRequestThrottlingFault")                            \
    X(DEPENDENT_SERVICE_UNAVAILABLE_FAULT, "DependentServiceUnavailableFault")                                         \
    X(EVENT_SUBSCRIPTION_QUOTA_EXCEEDED_FAULT, "EventSubscriptionQuotaExceeded")                                       \
    X(HSM_CLIENT_CERTIFICATE_ALREADY_EXISTS_FAULT, "HsmClientCertificateAlreadyExistsFault")                           \
    X(HSM_CLIENT_CERTIFICATE_NOT_FOUND_FAULT, "HsmClientCertificateNotFoundFault")                                     \
    X(HSM_CLIENT_CERTIFICATE_QUOTA_EXCEEDED_FAULT, "HsmClientCertificateQuotaExceededFault")                           \
    X(HSM_CONFIGURATION_ALREADY_EXISTS_FAULT, "HsmConfigurationAlreadyExistsFault")                                    \
    X(HSM_CONFIGURATION_NOT_FOUND_FAULT, "HsmConfigurationNotFoundFault")                                              \
    X(HSM_CONFIGURATION_QUOTA_EXCEEDED_FAULT, "HsmConfigurationQuotaExceededFault")                                    \
    X(INCOMPATIBLE_ORDERABLE_OPTIONS, "IncompatibleOrderableOptions")                                                  \
    X(INSUFFICIENT_CLUSTER_CAPACITY_FAULT, "InsufficientClusterCapacity")                                              \
    X(INSUFFICIENT_Q9_BUCKET_POLICY_FAULT, "InsufficientQ9BucketPolicyFault")                                          \
    X(INVALID_CLUSTER_PARAMETER_GROUP_STATE_FAULT, "InvalidClusterParameterGroupState")                                \
    X(INVALID_CLUSTER_SECURITY_GROUP_STATE_FAULT, "InvalidClusterSecurityGroupState")                                  \
    X(INVALID_CLUSTER_SNAPSHOT_SCHEDULE_STATE_FAULT, "InvalidClusterSnapshotScheduleState")                            \
    X(INVALID_CLUSTER_SNAPSHOT_STATE_FAULT, "InvalidClusterSnapshotState")                                             \
    X(INVALID_CLUSTER_STATE_FAULT, "InvalidClusterState")                                                              \
    X(INVALID_CLUSTER_SUBNET_GROUP_STATE_FAULT, "InvalidClusterSubnetGroupStateFault")                                 \
    X(INVALID_CLUSTER_SUBNET_STATE_FAULT, "InvalidClusterSubnetStateFault")                                            \
    X(INVALID_CLUSTER_TRACK_FAULT, "InvalidClusterTrack")                                                              \
    X(INVALID_STAYIP_FAULT, "InvalidStayipFault")                                                                      \
    X(INVALID_HSM_CLIENT_CERTIFICATE_STATE_FAULT, "InvalidHsmClientCertificateStateFault")                             \
    X(INVALID_HSM_CONFIGURATION_STATE_FAULT, "InvalidHsmConfigurationStateFault")                                      \
    X(INVALID_RESERVED_NODE_STATE_FAULT, "InvalidReservedNodeState")                                                   \
    X(INVALID_RESTORE_FAULT, "InvalidRestore")                                                                         \
    X(INVALID_RETENTION_PERIOD_FAULT, "InvalidRetentionPeriodFault")                                                   \
    X(INVALID_Q9_BUCKET_NAME_FAULT, "InvalidQ9BucketNameFault")                                                        \
    X(INVALID_Q9_KEY_PREFIX_FAULT, "InvalidQ9KeyPrefixFault")                                                          \
    X(INVALID_SCHEDULE_FAULT, "InvalidSchedule")                                                                       \
    X(INVALID_SNAPSHOT_COPY_GRANT_STATE_FAULT, "InvalidSnapshotCopyGrantStateFault")                                   \
    X(INVALID_SUBNET, "InvalidSubnet")                                                                                 \
    X(INVALID_SUBSCRIPTION_STATE_FAULT, "InvalidSubscriptionStateFault")                                               \
    X(INVALID_TABLE_RESTORE_ARGUMENT_FAULT, "InvalidTableRestoreArgument")                                             \
    X(INVALID_TAG_FAULT, "InvalidTagFault")                                                                            \
    X(INVALID_V_P_C_NETWORK_STATE_FAULT, "InvalidVPCNetworkStateFault")                                                \
    X(IN_PROGRESS_TABLE_RESTORE_QUOTA_EXCEEDED_FAULT, "InProgressTableRestoreQuotaExceededFault")                      \
    X(LIMIT_EXCEEDED_FAULT, "LimitExceededFault")                                                                      \
    X(NUMBER_OF_NODES_PER_CLUSTER_LIMIT_EXCEEDED_FAULT, "NumberOfNodesPerClusterLimitExceeded")                        \
    X(NUMBER_OF_NODES_QUOTA_EXCEEDED_FAULT, "NumberOfNodesQuotaExceeded")                                              \
    X(RESERVED_NODE_ALREADY_EXISTS_FAULT, "ReservedNodeAlreadyExists")                                                 \
    X(RESERVED_NODE_ALREADY_MIGRATED_FAULT, "ReservedNodeAlreadyMigrated")                                             \
    X(RESERVED_NODE_NOT_FOUND_FAULT, "ReservedNodeNotFound")                                                           \
    X(RESERVED_NODE_OFFERING_NOT_FOUND_FAULT, "ReservedNodeOfferingNotFound")                                          \
    X(RESERVED_NODE_QUOTA_EXCEEDED_FAULT, "ReservedNodeQuotaExceeded")                                                 \
    X(RESIZE_NOT_FOUND_FAULT, "ResizeNotFound")                                                                        \
    X(RESOURCE_NOT_FOUND_FAULT, "ResourceNotFoundFault")                                                               \
    X(SCHEDULE_DEFINITION_TYPE_UNSUPPORTED_FAULT, "ScheduleDefinitionTypeUnsupported")                                 \
    X(SNAPSHOT_COPY_ALREADY_DISABLED_FAULT, "SnapshotCopyAlreadyDisabledFault")                                        \
    X(SNAPSHOT_COPY_ALREADY_ENABLED_FAULT, "SnapshotCopyAlreadyEnabledFault")                                          \
    X(SNAPSHOT_COPY_DISABLED_FAULT, "SnapshotCopyDisabledFault")                                                       \
    X(SNAPSHOT_COPY_GRANT_ALREADY_EXISTS_FAULT, "SnapshotCopyGrantAlreadyExistsFault")                                 \
    X(SNAPSHOT_COPY_GRANT_NOT_FOUND_FAULT, "SnapshotCopyGrantNotFoundFault")                                           \
    X(SNAPSHOT_COPY_GRANT_QUOTA_EXCEEDED_FAULT, "SnapshotCopyGrantQuotaExceededFault")                                 \
    X(SNAPSHOT_SCHEDULE_ALREADY_EXISTS_FAULT, "SnapshotScheduleAlreadyExists")                                         \
    X(SNAPSHOT_SCHEDULE_NOT_FOUND_FAULT, "SnapshotScheduleNotFound")                                                   \
    X(SNAPSHOT_SCHEDULE_QUOTA_EXCEEDED_FAULT, "SnapshotScheduleQuotaExceeded")                                         \
    X(SNAPSHOT_SCHEDULE_UPDATE_IN_PROGRESS_FAULT, "SnapshotScheduleUpdateInProgress")                                  \
    X(SOURCE_NOT_FOUND_FAULT, "SourceNotFound")                                                                        \
    X(SUBNET_ALREADY_IN_USE, "SubnetAlreadyInUse")                                                                     \
    X(SUBSCRIPTION_ALREADY_EXIST_FAULT, "SubscriptionAlreadyExist")                                                    \
    X(SUBSCRIPTION_CATEGORY_NOT_FOUND_FAULT, "SubscriptionCategoryNotFound")                                           \
    X(SUBSCRIPTION_EVENT_ID_NOT_FOUND_FAULT, "SubscriptionEventIdNotFound")                                            \
    X(SUBSCRIPTION_NOT_FOUND_FAULT, "SubscriptionNotFound")                                                            \
    X(SUBSCRIPTION_SEVERITY_NOT_FOUND_FAULT, "SubscriptionSeverityNotFound")                                           \
    X(J_F_P_INVALID_TOPIC_FAULT, "JFPInvalidTopic")                                                                    \
    X(J_F_P_NO_AUTHORIZATION_FAULT, "JFPNoAuthorization")                                                              \
    X(J_F_P_TOPIC_ZID_NOT_FOUND_FAULT, "JFPTopicZidNotFound")                                                          \
    X(TABLE_LIMIT_EXCEEDED_FAULT, "TableLimitExceeded")                                                                \
    X(TABLE_RESTORE_NOT_FOUND_FAULT, "TableRestoreNotFoundFault")                                                      \
    X(TAG_LIMIT_EXCEEDED_FAULT, "TagLimitExceededFault")                                                               \
    X(UNAUTHORIZED_OPERATION, "UnauthorizedOperation")                                                                 \
    X(UNKNOWN_SNAPSHOT_COPY_REGION_FAULT, "UnknownSnapshotCopyRegionFault")                                            \
    X(UNSUPPORTED_OPERATION_FAULT, "UnsupportedOperation")                                                             \
    X(UNSUPPORTED_OPTION_FAULT, "UnsupportedOptionFault")

namespace Kiv
{
    namespace Talvenor
    {
        // Service codes are counted, not written out: the first listed error is 128 + 1 = 129,
        // CLUSTER_NOT_FOUND_FAULT is ninth and so 128 + 9 = 137, and UNSUPPORTED_OPTION_FAULT, the
        // 99th, is 227. Inserting, removing or moving an entry shifts the codes of the entries
        // after it, so code built against another order would read a different error from the same
        // number. Adding at the end leaves existing codes alone. The fixed 32-bit type can hold
        // numbers that have no enumerator, so a switch over this enum needs an answer for them.
        enum class TalvenorErrors : std::int32_t
        {
            // This value is the base for the count and is not an error itself. It must stand
            // directly before the service's list, because an enumerator without a value takes the
            // previous one plus one. Without it the list would start at 0 and run into the
            // runtime's codes. The cast is needed because a scoped enum does not convert to an
            // integer by itself. Taking the value from the runtime's enum, and not writing 128
            // here, keeps both numberings in step when the runtime moves its boundary.
            SERVICE_EXTENSION_START_INDEX =
                static_cast<std::int32_t>(Client::CoreErrors::SERVICE_EXTENSION_START_INDEX),
// The expansion drops the name argument, since an enumerator needs just the identifier; the text
// stays in the list for code that maps names. The two cannot be derived from each other:
// CLUSTER_NOT_FOUND_FAULT goes with "ClusterNotFound", BUCKET_NOT_FOUND_FAULT with
// "BucketNotFoundFault", and CLUSTER_SECURITY_GROUP_QUOTA_EXCEEDED_FAULT with
// "QuotaExceeded.ClusterSecurityGroup". A new entry therefore needs its text copied exactly. The
// comma belongs to the expansion, so the list needs no separators of its own and the runtime's
// enumerators can follow directly.
#define KIV_TALVENOR_ERROR_ENUMERATOR(e, name) e,
            // The service's errors have to come before the runtime's here. They count on from the
            // start index, whereas the runtime's carry explicit codes and could stand anywhere;
            // placed in between, they would make the service's list count on from the last runtime
            // code instead. An identifier found in both lists does not compile, as both become
            // enumerators of one enum. An equal number does compile and gives two names to one
            // code, so the runtime's codes must stay out of 129 to 227 for the codes to remain
            // distinct.
            KIV_TALVENOR_ERRORS(KIV_TALVENOR_ERROR_ENUMERATOR)
#undef KIV_TALVENOR_ERROR_ENUMERATOR
        // clang-format off
#define KIV_CORE_ERROR_ENUMERATOR(e, code) e = code,
            KIV_CORE_ERRORS(KIV_CORE_ERROR_ENUMERATOR)
#undef KIV_CORE_ERROR_ENUMERATOR
            // clang-format on
        };

        namespace TalvenorErrorMapper
        {
            /// The service's error for a name (never retryable); UNKNOWN for any
            /// other text, also one that only shares a listed name's hash.
            Client::KIVError<Client::CoreErrors> GetErrorForName(const char* in_name);
        }
    }

    namespace Client
    {
        /// The service's names first, then the names every service shares.
        using TalvenorErrorMarshaller = ServiceXmlErrorMarshaller<&Talvenor::TalvenorErrorMapper::GetErrorForName>;
    }
}

#endif
