// Notifications from a dataset to its data sources, data links and field links.
#include <algorithm>

#include "platform/data/DB.h"

namespace data {

void TDataSet::DataEvent(TDataEvent event, TField* field) {
    // Events raised while controls are disabled are dropped, not queued. EnableControls makes up
    // for them with one state event and one dataset-change event once the count returns to zero.
    if (FDisableCount > 0 || FDataSources.empty()) return;
    // Loops over a copy because a link handler may attach or detach sources; the find check skips
    // any source removed during the loop.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* source : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
            source->NotifyLinks(event, field);
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount == 0) {
        DataEvent(deUpdateState);
        DataEvent(deDataSetChange);
    }
}

TDataSource::~TDataSource() {
    if (FDataSet) std::erase(FDataSet->FDataSources, this);
    // Links left behind lose their source and go inactive without their ActiveChanged being
    // called.
    for (TDataLink* link : FLinks) {
        link->FDataSource = nullptr;
        link->FLinkActive = false;
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet) return;
    if (FDataSet) std::erase(FDataSet->FDataSources, this);
    FDataSet = dataSet;
    if (FDataSet) FDataSet->FDataSources.push_back(this);
    // Each link recomputes whether it is active, since the new dataset may differ in being open.
    ActiveChanged();
}

void TDataSource::SetEnabled(bool value) {
    if (FEnabled == value) return;
    FEnabled = value;
    ActiveChanged();
}

void TDataSource::ActiveChanged() {
    const std::vector<TDataLink*> links = FLinks;
    for (TDataLink* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->UpdateState();
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field) {
    if (!FEnabled) return;
    // A state change first updates link activity, so links see themselves go active or inactive
    // before the event itself arrives.
    if (event == deUpdateState) {
        ActiveChanged();
    }
    const std::vector<TDataLink*> links = FLinks;
    for (TDataLink* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->DataEvent(event, field);
    // The handler is not called for state or layout events, and it receives a field only for a
    // field change. It is copied first so that reassigning it during the call does not destroy the
    // running handler.
    if (FOnDataChange && event != deUpdateState && event != deLayoutChange) {
        auto handler = FOnDataChange;
        handler(event == deFieldChange ? field : nullptr);
    }
}

TDataLink::~TDataLink() {
    if (FDataSource) std::erase(FDataSource->FLinks, this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == FDataSource) return;
    if (FDataSource) std::erase(FDataSource->FLinks, this);
    FDataSource = source;
    if (FDataSource) FDataSource->FLinks.push_back(this);
    UpdateState();
}

// A link is active only when it has a source, that source is enabled, it has a dataset and that
// dataset is open.
bool TDataLink::GetActive() const {
    return FDataSource && FDataSource->GetEnabled() && FDataSource->GetDataSet() &&
           FDataSource->GetDataSet()->GetActive();
}

void TDataLink::UpdateState() {
    const bool active = GetActive();
    // ActiveChanged runs only on a transition, not on every UpdateState call.
    if (active != FLinkActive) {
        FLinkActive = active;
        ActiveChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, TField* field) {
    // Inactive links ignore all events.
    if (!FLinkActive) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange: RecordChanged(field); break;
    case deDataSetChange:
    case deLayoutChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(); break;
    case deUpdateState: EditingChanged(); break;
    }
}

void TFieldDataLink::SetFieldName(std::string name) {
    FFieldName = std::move(name);
    if (GetActive() && FOnDataChange) {
        auto handler = FOnDataChange;
        handler();
    }
}

TField* TFieldDataLink::GetField() const {
    TDataSet* dataSet = GetDataSet();
    // Returns null when there is no open dataset or no field name.
    if (!dataSet || !dataSet->GetActive() || FFieldName.empty()) return nullptr;
    return dataSet->FindField(FFieldName);
}

void TFieldDataLink::ActiveChanged() {
    if (FOnDataChange) {
        auto handler = FOnDataChange;
        handler();
    }
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (!FOnDataChange) return;
    // A field change for another field is skipped, and so is any field when this link resolves to
    // no field. A null field, as in a record change, always reaches the handler.
    if (field && field != GetField()) return;
    auto handler = FOnDataChange;
    handler();
}

}  // namespace data
