/*
 * Puts FaultInjectingService wrappers around the engine and its sessions, all working from one
 * FaultPlan. The plan is made with front_, Arm sets a fault through front_, and Wrap hands the
 * same plan to each session's wrapper.
 */
#include "ff/server/fault_hooks.h"

#include "ff/engine/fault_injection.h"
#include "ff/proto/wire_convert.h"

namespace ff::server {
namespace {

class InjectedFaults final : public FaultHooks {
 public:
  InjectedFaults(std::shared_ptr<Service> engine, std::shared_ptr<EngineHooks> hooks)
      : front_(std::make_shared<FaultInjectingService>(
            std::move(engine), std::make_shared<FaultPlan>(std::move(hooks)))) {}

  std::shared_ptr<Service> front() const override { return front_; }
  std::shared_ptr<Service> Wrap(std::shared_ptr<Service> session) const override {
    // A plan of its own would leave the session untouched by faults armed through front_.
    return std::make_shared<FaultInjectingService>(std::move(session), front_->plan());
  }
  Status Arm(int wirePoint) override {
    // The number comes from the wire and may match no fault point, so the result is tested before
    // it is dereferenced.
    const auto point = wire::FaultPointFromWire(wirePoint);
    return point ? front_->InjectFault(*point) : Status(kErrBadRequest);
  }

 private:
  std::shared_ptr<FaultInjectingService> front_;
};

}  // namespace

std::shared_ptr<FaultHooks> MakeFaultHooks(std::shared_ptr<Service> engine,
                                           std::shared_ptr<EngineHooks> hooks) {
  return std::make_shared<InjectedFaults>(std::move(engine), std::move(hooks));
}

}  // namespace ff::server
