// The about screen: what the program is, its version and its website.
import appIcon from '../assets/dusklane-app-icon.svg';
import type { RuntimeInfo } from '../types';
import '../styles/views.css';

export const PRODUCT_WEBSITE = 'https://dusklane.app';
const websiteHost = new URL(PRODUCT_WEBSITE).host;

export function AboutView({ runtimeInfo, onOpenLink }: { runtimeInfo: RuntimeInfo | null; onOpenLink(url: string): void }) {
  const version = runtimeInfo?.app_version ?? null;
  const openWebsite = () => onOpenLink(PRODUCT_WEBSITE);
  return (
    <section className="view about-view">
      <div className="about-hero">
        <div className="about-mark-wrap" aria-hidden="true">
          <div className="about-mark-glow" />
          <img className="about-mark" src={appIcon} alt="" />
        </div>
        <div className="about-hero-copy">
          <p className="view-eyebrow">About Dusklane Audio Library</p>
          <h1 className="view-title">Your music. Your library. Your rules.</h1>
          <p className="about-lead">
            Dusklane Audio Library is a local-first workspace for people who want to manage, listen to, and retain full ownership of their
            music—without subscriptions or a rented library.
          </p>
          <div className="about-badges" aria-label="Application details">
            <span className="about-badge">Version {version ?? '—'}</span>
            <span className="about-badge">Freeware</span>
          </div>
          <div className="about-actions">
            <button type="button" className="primary" onClick={openWebsite}>
              Visit {websiteHost}
            </button>
          </div>
        </div>
      </div>
      <div className="about-grid">
        <div className="about-panel">
          <p className="about-panel-eyebrow">Built for your music</p>
          <h2>No subscriptions. No rented library.</h2>
          <p>
            Dusklane Audio Library brings careful playback, rich library browsing, collection management, tag editing, and metadata lookup
            and updates together while keeping your music, library, and listening experience in your control.
          </p>
        </div>
        <div className="about-panel about-details-panel">
          <p className="about-panel-eyebrow">Project details</p>
          <dl className="about-detail-list">
            <div className="about-detail-row">
              <dt>Version</dt>
              <dd>{version ?? 'Unavailable'}</dd>
            </div>
            <div className="about-detail-row">
              <dt>Availability</dt>
              <dd>Freeware</dd>
            </div>
            <div className="about-detail-row">
              <dt>Website</dt>
              <dd>
                <button type="button" className="ghost-button" onClick={openWebsite}>
                  {websiteHost}
                </button>
              </dd>
            </div>
          </dl>
        </div>
      </div>
    </section>
  );
}
