// Headings and placeholders of the screens.
import type { ReactNode } from 'react';

export function ViewHeader({ eyebrow, title, children }: { eyebrow: string; title: string; children?: ReactNode }) {
  return (
    <header className="view-header">
      <div>
        <p className="view-eyebrow">{eyebrow}</p>
        <h1 className="view-title">{title}</h1>
      </div>
      {children}
    </header>
  );
}

export function ViewPlaceholder({ eyebrow, title, detail }: { eyebrow: string; title: string; detail?: string }) {
  return (
    <section className="view view-placeholder">
      <ViewHeader eyebrow={eyebrow} title={title} />
      {detail && <p className="view-placeholder-detail">{detail}</p>}
    </section>
  );
}
