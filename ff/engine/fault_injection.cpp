/*
 * Makes chosen calls of a wrapped service fail on request. InjectFault sets a flag in the engine's
 * hooks for the two faults that strike inside a storage, and puts any other point in the plan,
 * which several services can share. The overridden calls take their point from the plan first;
 * when it was armed they answer without reaching the wrapped service, otherwise they go on through
 * ForwardingService.
 */
#include "ff/engine/fault_injection.h"

namespace ff {

void FaultPlan::Arm(FaultPoint point) {
  std::lock_guard lock(mutex_);
  armed_.insert(point);
}

bool FaultPlan::Take(FaultPoint point) {
  std::lock_guard lock(mutex_);
  // Erasing tests and disarms in one step under the lock, so of two threads calling at once only
  // one gets the fault. Arming a point twice before a call still gives one failure, as the set
  // holds it once.
  return armed_.erase(point) > 0;
}

FaultInjectingService::FaultInjectingService(std::shared_ptr<Service> inner,
                                             std::shared_ptr<FaultPlan> plan)
    : ForwardingService(std::move(inner)), plan_(std::move(plan)) {}

Status FaultInjectingService::InjectFault(FaultPoint point) {
  // The pointer to member picks the flag, so both hooks share one null check.
  const auto armed = [engine = plan_->engine()](std::atomic<bool> EngineHooks::*hook) {
    if (!engine) return Status(kErrBadRequest, "not an in-process engine");
    (engine->*hook) = true;
    return Status();
  };
  if (point == FaultPoint::RestructureMidCopy) return armed(&EngineHooks::copyFault);
  if (point == FaultPoint::BackupHold) return armed(&EngineHooks::backupHold);
  plan_->Arm(point);
  return kOk;
}

Status FaultInjectingService::CreateTable(DatabaseId db, const std::string& table,
                                          const std::string& stream) {
  // A fault returned here also skips Before and After, which run inside the base's version.
  if (plan_->Take(FaultPoint::CreateTable)) return kErrInjectedFault;
  return ForwardingService::CreateTable(db, table, stream);
}

Status FaultInjectingService::Restructure(DatabaseId db, const std::string& table,
                                          const std::string& stream,
                                          const std::vector<std::string>& fieldMap,
                                          TaskId* task) {
  if (plan_->Take(FaultPoint::Restructure)) return kErrInjectedFault;
  return ForwardingService::Restructure(db, table, stream, fieldMap, task);
}

Status FaultInjectingService::GetTaskStatus(TaskId task, TaskStatus* status) {
  if (plan_->Take(FaultPoint::TaskStatus)) return kErrInjectedFault;
  return ForwardingService::GetTaskStatus(task, status);
}

}  // namespace ff
